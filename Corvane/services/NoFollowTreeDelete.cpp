#include "services/NoFollowTreeDelete.h"

#include "services/UniqueDescriptor.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int maxPasses = 3;

// Which file system and mount a folder belongs to; the delete stays on the item's own.
struct Place {
    dev_t device = 0;
    std::optional<std::uint64_t> mountID; // absent where the kernel does not report it

    bool sameAs(const Place& other) const
    {
        return device == other.device && (!mountID || !other.mountID || *mountID == *other.mountID);
    }
};

std::optional<Place> placeOf(int fd)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    Place place{static_cast<dev_t>(makedev(info.stx_dev_major, info.stx_dev_minor)), std::nullopt};
    if (info.stx_mask & STATX_MNT_ID)
        place.mountID = info.stx_mnt_id;
    return place;
}

class TreeDelete {
public:
    explicit TreeDelete(Place place) : place_(place) {}

    TreeDeleteResult result() const { return {failures_ == 0, freedBytes_}; }

    // Removes the entry `name` of the open folder `parent`; `type` is the d_type hint of a listing.
    void removeEntry(int parent, const char* name, unsigned char type)
    {
        if (type == DT_UNKNOWN)
            type = typeOf(parent, name);
        if (type != DT_DIR) {
            if (unlinkNonFolder(parent, name) || errno == ENOENT)
                return;
            if (errno != EISDIR) // a folder swapped in after the listing is emptied as one
                return fail();
        }
        removeFolder(parent, name);
    }

private:
    static unsigned char typeOf(int parent, const char* name)
    {
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return DT_UNKNOWN;
        return S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
    }

    // Removes a name that is not a folder's and counts what that freed: a file's blocks go only with
    // its last name, so a hard link kept elsewhere frees nothing, and links that all lie inside the
    // item count once, at the last. False, with errno set, when the name stays.
    bool unlinkNonFolder(int parent, const char* name)
    {
        struct stat info {};
        const bool known = ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (::unlinkat(parent, name, 0) != 0)
            return false;
        if (known && info.st_nlink <= 1)
            freedBytes_ += static_cast<std::int64_t>(info.st_blocks) * 512;
        return true;
    }

    void removeFolder(int parent, const char* name)
    {
        UniqueDescriptor folder(::openat(parent, name, directoryFlags));
        if (!folder) {
            if (errno == ENOENT)
                return;
            // ELOOP: a link now stands there (ENOTDIR: a file); it goes as itself, never entered.
            if ((errno == ELOOP || errno == ENOTDIR) && (unlinkNonFolder(parent, name) || errno == ENOENT))
                return;
            return fail();
        }
        auto place = placeOf(folder.get());
        if (!place || !place->sameAs(place_))
            return fail(); // another file system or mount: left alone
        removeContents(std::move(folder));
        if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
            fail();
    }

    void removeContents(UniqueDescriptor folder)
    {
        int fd = folder.get();
        DIR* listing = ::fdopendir(folder.release());
        if (!listing) {
            ::close(fd);
            return fail();
        }
        // Entries are removed while the listing is read, and a file system may then skip some:
        // the listing is read again after a pass that removed all it saw. A pass with a failure
        // ends the walk here, so nothing that cannot go is walked again.
        for (int pass = 0; pass < maxPasses; ++pass) {
            int failuresBefore = failures_;
            if (!removeListed(listing, fd) || failures_ != failuresBefore)
                break;
        }
        ::closedir(listing);
    }

    // One pass over the listing from its start; false when it held nothing.
    bool removeListed(DIR* listing, int fd)
    {
        bool sawEntries = false;
        ::rewinddir(listing);
        while (dirent* entry = ::readdir(listing)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            sawEntries = true;
            removeEntry(fd, entry->d_name, entry->d_type);
        }
        return sawEntries;
    }

    void fail() { ++failures_; }

    Place place_;
    int failures_ = 0;
    std::int64_t freedBytes_ = 0;
};

// The folder `path` (absolute), reached from "/" one component at a time without following links.
UniqueDescriptor openFolderWithoutLinks(const std::filesystem::path& path)
{
    UniqueDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const auto& component : path.relative_path()) {
        if (!folder)
            break;
        folder = UniqueDescriptor(::openat(folder.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

} // namespace

TreeDeleteResult deleteTreeWithoutFollowingLinks(const std::filesystem::path& item)
{
    if (!item.is_absolute() || !item.has_relative_path())
        return {};
    UniqueDescriptor parent = openFolderWithoutLinks(item.parent_path());
    std::string name = item.filename();
    struct stat info {};
    if (!parent || name.empty() || name == "." || name == ".." ||
        ::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    auto place = placeOf(parent.get());
    if (!place)
        return {};
    TreeDelete tree(*place);
    tree.removeEntry(parent.get(), name.c_str(), S_ISDIR(info.st_mode) ? DT_DIR : DT_REG);
    return tree.result();
}

} // namespace corvane
