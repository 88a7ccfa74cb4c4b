// Which processes work inside a folder, decided by identity: every thread's working folder is
// opened through /proc and walked up with "..", comparing device and inode with the folder's. No
// path text is read, so a working folder deeper than PATH_MAX or reached through a bind mount of
// the folder is found as surely as any other; so is one in a sub-folder bound on its own elsewhere
// (a container job's volume), whose way up root follows through the file system's own folders.
#include "process/ProcessesInsideFolder.h"
#include "services/LiveProcessTable.h"
#include "services/LiveProcessTableProcFiles_linux.h"
#include "services/LiveProcessTableReading_linux.h"
#include "services/UniqueDescriptor.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvane {

namespace {

using procfiles::ProcPath;

// Far deeper than any real tree; a walk that gets this far is not trusted.
constexpr int maximumDepth = 1 << 16;

enum class Verdict { outside, inside, unjudged };

// A folder as reached: its identity, and the mount it was reached through. The way up depends on
// the mount (".." of a bind mount's root leads to where it is mounted), so a verdict holds for a
// folder only as reached through the same mount.
struct Place {
    FileIdentity identity;
    std::uint64_t mount = 0;
    bool mountKnown = false;

    bool operator==(const Place&) const = default;
};

struct PlaceHash {
    std::size_t operator()(const Place& place) const noexcept
    {
        return std::hash<FileIdentity>{}(place.identity) * 31u ^ std::hash<std::uint64_t>{}(place.mount);
    }
};

std::optional<Place> placeOf(int fd)
{
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &status) != 0)
        return std::nullopt;
    return Place{{static_cast<std::int64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
                  static_cast<std::uint64_t>(status.stx_ino)},
                 status.stx_mnt_id,
                 (status.stx_mask & STATX_MNT_ID) != 0};
}

// "\040" and the like in a mount point of mountinfo stand for the octal byte.
std::string unescaped(std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            plain += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// A mount, in our own namespace, of a file system at that file system's root. A folder reached
// through a bind mount of one of its sub-folders (a container job's volume, say) is opened again
// through it by its file handle, and the walk goes on through the file system's own folders above
// it. Opening by handle is for root only; for anyone else there is no anchor.
class FileSystemAnchor {
public:
    explicit FileSystemAnchor(std::int64_t device)
    {
        std::ifstream mounts("/proc/self/mountinfo");
        const std::string wanted = std::to_string(major(static_cast<dev_t>(device))) + ":"
                                 + std::to_string(minor(static_cast<dev_t>(device)));
        std::string id, parent, numbers, root, point;
        std::string rest;
        while (mounts >> id >> parent >> numbers >> root >> point && std::getline(mounts, rest)) {
            if (numbers != wanted || root != "/")
                continue;
            // Opened for reading: open_by_handle_at takes no O_PATH descriptor for the mount.
            UniqueDescriptor candidate(::open(unescaped(point).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            // A mount point hidden under another mount opens that one instead.
            const std::optional<Place> place = candidate.get() >= 0 ? placeOf(candidate.get()) : std::nullopt;
            if (place && place->mountKnown && std::to_string(place->mount) == id) {
                mount_ = std::move(candidate);
                mountID_ = place->mount;
                return;
            }
        }
    }

    // The folder open at `fd`, reached again through the anchor; nothing when it cannot be, or
    // when `fd` was reached through the anchor already.
    std::optional<UniqueDescriptor> reopen(int fd, const Place& place) const
    {
        if (mount_.get() < 0 || place.mount == mountID_)
            return std::nullopt;
        alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
        auto* handle = reinterpret_cast<file_handle*>(storage);
        handle->handle_bytes = MAX_HANDLE_SZ;
        int mountOfHandle = 0;
        if (::name_to_handle_at(fd, "", handle, &mountOfHandle, AT_EMPTY_PATH) != 0)
            return std::nullopt;
        UniqueDescriptor again(::open_by_handle_at(mount_.get(), handle, O_PATH | O_DIRECTORY | O_CLOEXEC));
        return again.get() >= 0 ? std::optional(std::move(again)) : std::nullopt;
    }

private:
    UniqueDescriptor mount_;
    std::uint64_t mountID_ = 0;
};

// Walks up from open folders towards "/", remembering the verdict of every folder passed, so that
// the many processes working in the same few folders cost one walk.
class FolderWalk {
public:
    explicit FolderWalk(FileIdentity folder) : folder_(folder) {}

    Verdict judge(UniqueDescriptor start)
    {
        std::vector<Place> passed;
        const Verdict verdict = walk(std::move(start), passed);
        if (verdict != Verdict::unjudged)
            for (const auto& place : passed)
                if (place.mountKnown)
                    known_.emplace(place, verdict);
        return verdict;
    }

private:
    Verdict walk(UniqueDescriptor current, std::vector<Place>& passed)
    {
        std::optional<Place> place = placeOf(current.get());
        for (int depth = 0; place && depth < maximumDepth; ++depth) {
            if (place->identity == folder_)
                return Verdict::inside;
            if (auto known = known_.find(*place); known != known_.end())
                return known->second;
            passed.push_back(*place);
            UniqueDescriptor parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            std::optional<Place> above = parent.get() >= 0 ? placeOf(parent.get()) : std::nullopt;
            if (above && (above == place || above->mount != place->mount))
                if (auto again = reanchored(current.get(), *place)) {
                    current = std::move(again->first);
                    place = again->second;
                    continue;
                }
            if (above == place)
                return Verdict::outside; // "/" is its own parent
            current = std::move(parent);
            place = above;
        }
        return Verdict::unjudged;
    }

    // At the root of a mount of the folder's file system: the same folder through the anchor, so
    // that the walk climbs the file system's folders rather than where the mount was made.
    std::optional<std::pair<UniqueDescriptor, Place>> reanchored(int fd, const Place& place)
    {
        if (place.identity.deviceID != folder_.deviceID)
            return std::nullopt;
        if (!anchor_)
            anchor_.emplace(folder_.deviceID);
        std::optional<UniqueDescriptor> again = anchor_->reopen(fd, place);
        std::optional<Place> there = again ? placeOf(again->get()) : std::nullopt;
        if (!there || there->mount == place.mount)
            return std::nullopt;
        return std::pair(std::move(*again), *there);
    }

    FileIdentity folder_;
    std::optional<FileSystemAnchor> anchor_;
    std::unordered_map<Place, Verdict, PlaceHash> known_;
};

// A working folder that could not be opened for lack of rights. Another user's process is out of a
// user's reach, as one with rights beyond root's own (a container's manager, say) is out of root's:
// neither is ours to judge. A process of the user's own that is not dumpable could be anywhere.
Verdict unreadableFolder(int procFD, ProcPath& at, uid_t currentUser)
{
    if (currentUser == 0)
        return Verdict::outside;
    const std::optional<uid_t> user = procfiles::realUserID(procFD, at("status"));
    return user == currentUser ? Verdict::unjudged : Verdict::outside;
}

// A thread's working folder; a thread or process that ended meanwhile (or a zombie, which has no
// working folder) holds none.
Verdict judgeThread(int procFD, ProcPath& at, const std::string& thread, uid_t currentUser, FolderWalk& walk)
{
    UniqueDescriptor folder(::openat(procFD, at("task/" + thread + "/cwd"), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        return walk.judge(std::move(folder));
    if (errno == ENOENT || errno == ESRCH)
        return Verdict::outside;
    if (errno == EACCES || errno == EPERM)
        return unreadableFolder(procFD, at, currentUser);
    return Verdict::unjudged;
}

// Threads may each have a working folder of their own (unshare(CLONE_FS)), so every one counts.
Verdict judgeProcess(int procFD, std::string_view pidName, uid_t currentUser, FolderWalk& walk)
{
    ProcPath at(pidName);
    const int tasksFD = ::openat(procFD, at("task"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasksFD < 0)
        return errno == ENOENT || errno == ESRCH ? Verdict::outside : unreadableFolder(procFD, at, currentUser);
    DIR* tasks = ::fdopendir(tasksFD);
    if (!tasks) {
        ::close(tasksFD);
        return Verdict::unjudged;
    }
    Verdict verdict = Verdict::outside;
    while (const dirent* entry = ::readdir(tasks)) {
        if (!procfiles::pidFromName(entry->d_name))
            continue;
        const Verdict thread = judgeThread(procFD, at, entry->d_name, currentUser, walk);
        if (thread == Verdict::inside) {
            verdict = thread;
            break;
        }
        if (thread == Verdict::unjudged)
            verdict = thread;
    }
    ::closedir(tasks);
    return verdict;
}

// The record of a process found inside; one that ended right after is still reported by its id.
ProcessInfoSnapshot recordOf(int procFD, std::string_view pidName, std::int32_t pid, uid_t currentUser)
{
    if (auto process = procreading::readProcess(procFD, pidName, pid, currentUser, procreading::Reading::anyUser))
        return *process;
    ProcessInfoSnapshot process;
    process.pid = pid;
    return process;
}

} // namespace

ProcessesInsideFolder LiveProcessTable::processesWorkingInside(const FileIdentity& folder) const
{
    DIR* listing = ::opendir("/proc");
    if (!listing)
        return ProcessesInsideFolder::unknown(folder);
    ProcessesInsideFolder answer{folder, {}, true};
    FolderWalk walk(folder);
    const uid_t currentUser = ::getuid();
    const int procFD = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        const std::optional<std::int32_t> pid = procfiles::pidFromName(name);
        if (!pid)
            continue;
        const Verdict verdict = judgeProcess(procFD, name, currentUser, walk);
        if (verdict == Verdict::inside)
            answer.processes.push_back(recordOf(procFD, name, *pid, currentUser));
        else if (verdict == Verdict::unjudged)
            answer.complete = false;
    }
    ::closedir(listing);
    return answer;
}

} // namespace corvane
