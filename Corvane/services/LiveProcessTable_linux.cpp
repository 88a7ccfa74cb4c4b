// The process table read from Linux's /proc. Per process of the current user: one fstatat of
// its /proc folder (the owner), its "stat" (parent, CPU times, start, resident memory) and the
// "exe" and "cwd" links. Other users' processes cost one fstatat and a read of "comm", unless
// they are named like a runner listener.
#include "services/LiveProcessTable.h"

#include "filesystem/Paths.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <cstring>
#include <string_view>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

constexpr std::string_view listenerName = "Runner.Listener";
constexpr std::string_view deletedSuffix = " (deleted)";

// Reads a small file below /proc whole; the byte count, or -1 when it cannot be read.
ssize_t readProcFile(int procFD, const char* path, char* buffer, std::size_t size)
{
    int fd = ::openat(procFD, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t count = ::read(fd, buffer, size);
    ::close(fd);
    return count;
}

std::int64_t readBootTimeSeconds()
{
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line))
        if (line.starts_with("btime ")) {
            std::int64_t seconds = 0;
            std::from_chars(line.data() + 6, line.data() + line.size(), seconds);
            return seconds;
        }
    return 0;
}

// Constants of the running system, learned once (thread-safe static initialisation). The boot
// time is held fixed so that a process's start time reads the same to the microsecond on every
// pass, even if the wall clock is stepped meanwhile.
struct SystemConstants {
    std::int64_t ticksPerSecond;
    std::uint64_t pageSize;
    std::int64_t bootTimeSeconds;
};

const SystemConstants& systemConstants()
{
    static const SystemConstants constants{
        ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100,
        static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096),
        readBootTimeSeconds(),
    };
    return constants;
}

// "PID/<file>" relative to /proc, built without allocating.
class ProcPath {
public:
    explicit ProcPath(std::string_view pid)
    {
        std::memcpy(text_, pid.data(), pid.size());
        folderLength_ = pid.size();
        text_[folderLength_] = '\0';
    }
    const char* folder() { text_[folderLength_] = '\0'; return text_; }
    const char* operator()(std::string_view file)
    {
        text_[folderLength_] = '/';
        std::memcpy(text_ + folderLength_ + 1, file.data(), file.size());
        text_[folderLength_ + 1 + file.size()] = '\0';
        return text_;
    }

private:
    char text_[64];
    std::size_t folderLength_;
};

struct StatFields {
    std::int32_t ppid = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
    std::int64_t residentPages = 0;
};

// Fields of "stat" after the command name, which may itself hold spaces and parentheses.
std::optional<StatFields> parseStat(std::string_view line)
{
    auto nameEnd = line.rfind(')');
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    StatFields fields;
    const char* cursor = line.data() + nameEnd + 1;
    const char* end = line.data() + line.size();
    // Field numbers as proc(5) counts them; the state (3) is the first after the name.
    for (int field = 3; field <= 24 && cursor < end; ++field) {
        while (cursor < end && *cursor == ' ')
            ++cursor;
        const char* next = cursor;
        while (next < end && *next != ' ')
            ++next;
        switch (field) {
        case 4: std::from_chars(cursor, next, fields.ppid); break;
        case 14: std::from_chars(cursor, next, fields.userTicks); break;
        case 15: std::from_chars(cursor, next, fields.systemTicks); break;
        case 22: std::from_chars(cursor, next, fields.startTicks); break;
        case 24: std::from_chars(cursor, next, fields.residentPages); return fields;
        default: break;
        }
        cursor = next;
    }
    return std::nullopt;
}

// The target of a /proc link; "" when unreadable. The kernel marks a deleted target with
// " (deleted)"; the path it ran from is what callers compare, so the mark is dropped unless an
// item by the marked name really exists.
std::string readLinkText(int procFD, const char* path)
{
    char buffer[PATH_MAX];
    ssize_t count = ::readlinkat(procFD, path, buffer, sizeof buffer);
    if (count <= 0 || static_cast<std::size_t>(count) >= sizeof buffer)
        return {};
    std::string target(buffer, static_cast<std::size_t>(count));
    struct stat status {};
    if (target.ends_with(deletedSuffix) && ::lstat(target.c_str(), &status) != 0)
        target.resize(target.size() - deletedSuffix.size());
    return target;
}

bool commandNameIsListener(int procFD, const char* commPath)
{
    // The kernel keeps at most 15 bytes of the name: exactly the length of the listener's.
    char buffer[32];
    ssize_t count = readProcFile(procFD, commPath, buffer, sizeof buffer);
    return count == static_cast<ssize_t>(listenerName.size() + 1) && std::string_view(buffer, listenerName.size()) == listenerName;
}

// argv[0] from "cmdline" when it is an absolute path: stands in for an "exe" we may not read.
std::string absoluteArgumentZero(int procFD, const char* cmdlinePath)
{
    char buffer[PATH_MAX];
    ssize_t count = readProcFile(procFD, cmdlinePath, buffer, sizeof buffer);
    if (count <= 0 || buffer[0] != '/')
        return {};
    return std::string(buffer, ::strnlen(buffer, static_cast<std::size_t>(count)));
}

Date startDate(std::uint64_t startTicks, const SystemConstants& constants)
{
    auto ticks = static_cast<std::uint64_t>(constants.ticksPerSecond);
    std::int64_t micros = constants.bootTimeSeconds * 1'000'000 + static_cast<std::int64_t>(startTicks * 1'000'000 / ticks);
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::microseconds(micros)));
}

std::optional<ProcessInfoSnapshot> readProcess(int procFD, std::string_view pidName, std::int32_t pid, std::uint32_t currentUser,
                                               bool withWorkingDirectory)
{
    ProcPath at(pidName);
    struct stat owner {};
    if (::fstatat(procFD, at.folder(), &owner, 0) != 0)
        return std::nullopt;
    bool own = owner.st_uid == currentUser;
    if (!own && !commandNameIsListener(procFD, at("comm")))
        return std::nullopt;
    char statLine[1024];
    ssize_t count = readProcFile(procFD, at("stat"), statLine, sizeof statLine);
    auto fields = count > 0 ? parseStat(std::string_view(statLine, static_cast<std::size_t>(count))) : std::nullopt;
    if (!fields)
        return std::nullopt;
    ProcessInfoSnapshot process;
    process.executablePath = readLinkText(procFD, at("exe"));
    if (!own) {
        if (process.executablePath.empty())
            process.executablePath = absoluteArgumentZero(procFD, at("cmdline"));
        if (paths::lastPathComponent(process.executablePath) != listenerName)
            return std::nullopt;
    }
    const auto& constants = systemConstants();
    process.pid = pid;
    process.ppid = fields->ppid;
    process.uid = owner.st_uid;
    process.startTime = startDate(fields->startTicks, constants);
    process.cpuTimeSeconds = static_cast<double>(fields->userTicks + fields->systemTicks) / static_cast<double>(constants.ticksPerSecond);
    process.footprintBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(fields->residentPages, 0)) * constants.pageSize;
    if (!withWorkingDirectory)
        return process;
    if (auto cwd = readLinkText(procFD, at("cwd")); !cwd.empty())
        process.workingDirectory = std::move(cwd);
    return process;
}

std::optional<std::int32_t> pidFromName(std::string_view name)
{
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::uint32_t LiveProcessTable::currentUserID() const { return ::getuid(); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::listProcesses() const { return list(true); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::listProcessesWithoutWorkingDirectories() const { return list(false); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::list(bool withWorkingDirectories) const
{
    std::vector<ProcessInfoSnapshot> processes;
    DIR* listing = ::opendir("/proc");
    if (!listing)
        return processes;
    const std::uint32_t currentUser = ::getuid();
    const int procFD = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name(entry->d_name);
        if (name.size() > 10)
            continue;
        if (auto pid = pidFromName(name))
            if (auto process = readProcess(procFD, name, *pid, currentUser, withWorkingDirectories))
                processes.push_back(std::move(*process));
    }
    ::closedir(listing);
    return processes;
}

} // namespace corvane
