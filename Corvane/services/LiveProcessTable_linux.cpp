// The process table read from Linux's /proc. Per process of the current user: its "stat" (the
// owner of the open file, command name, parent, CPU times, start, resident memory) and the "exe"
// and "cwd" links; the refresh cycle's reading takes the "exe" link only of processes named like
// the runner's programs, and no "cwd". Other users' processes cost an open "stat" and a read of
// "comm", unless they are named like a runner listener.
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
constexpr std::string_view workerName = "Runner.Worker";
constexpr std::string_view deletedSuffix = " (deleted)";

// An open file below /proc, closed when it goes.
class ProcFile {
public:
    ProcFile(int procFD, const char* path) : fd_(::openat(procFD, path, O_RDONLY | O_CLOEXEC)) {}
    ~ProcFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProcFile(const ProcFile&) = delete;
    ProcFile& operator=(const ProcFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's owner: for the files of a process, its user, as for its folder.
    std::optional<uid_t> owner() const
    {
        struct stat status {};
        return ::fstat(fd_, &status) == 0 ? std::optional(status.st_uid) : std::nullopt;
    }
    // Reads the file whole; the byte count, or -1 when it cannot be read.
    ssize_t read(char* buffer, std::size_t size) const { return fd_ >= 0 ? ::read(fd_, buffer, size) : -1; }

private:
    int fd_;
};

ssize_t readProcFile(int procFD, const char* path, char* buffer, std::size_t size)
{
    return ProcFile(procFD, path).read(buffer, size);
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
    }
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

// The command name in "stat": between the first "(" and the last ")", since the name may itself
// hold spaces and parentheses. The kernel keeps at most 15 bytes of it (as of "comm"), exactly the
// length of the listener's; the runtime the runner's programs are built on never renames their
// main thread, which would rename the process. A program started through a link of another name
// carries that name, and the refresh reading then takes no executable of it.
std::optional<std::string_view> commandName(std::string_view line)
{
    const auto nameStart = line.find('(');
    const auto nameEnd = line.rfind(')');
    if (nameStart == std::string_view::npos || nameEnd == std::string_view::npos || nameEnd < nameStart)
        return std::nullopt;
    return line.substr(nameStart + 1, nameEnd - nameStart - 1);
}

// Fields of "stat" after the command name.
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

bool commandNameIsListener(int procFD, const char* commPath)
{
    char buffer[32];
    ssize_t count = readProcFile(procFD, commPath, buffer, sizeof buffer);
    return count == static_cast<ssize_t>(listenerName.size() + 1) && std::string_view(buffer, listenerName.size()) == listenerName;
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
                                               bool forRefresh)
{
    ProcPath at(pidName);
    const ProcFile stat(procFD, at("stat"));
    const std::optional<uid_t> owner = stat.isOpen() ? stat.owner() : std::nullopt;
    if (!owner)
        return std::nullopt;
    // Another user's process is named in "comm", cheaper to read than "stat", and is of interest
    // only when it is a listener.
    const bool own = *owner == currentUser;
    if (!own && !commandNameIsListener(procFD, at("comm")))
        return std::nullopt;
    char statLine[1024];
    const ssize_t count = stat.read(statLine, sizeof statLine);
    if (count <= 0)
        return std::nullopt;
    const std::string_view line(statLine, static_cast<std::size_t>(count));
    const std::optional<std::string_view> name = commandName(line);
    const auto fields = parseStat(line);
    if (!name || !fields)
        return std::nullopt;
    ProcessInfoSnapshot process;
    if (!forRefresh || *name == listenerName || *name == workerName)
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
    process.uid = *owner;
    process.startTime = startDate(fields->startTicks, constants);
    process.cpuTimeSeconds = static_cast<double>(fields->userTicks + fields->systemTicks) / static_cast<double>(constants.ticksPerSecond);
    process.footprintBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(fields->residentPages, 0)) * constants.pageSize;
    if (forRefresh)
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

std::vector<ProcessInfoSnapshot> LiveProcessTable::listProcesses() const { return list(Reading::full); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::listProcessesForRefresh() const { return list(Reading::forRefresh); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::list(Reading reading) const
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
            if (auto process = readProcess(procFD, name, *pid, currentUser, reading == Reading::forRefresh))
                processes.push_back(std::move(*process));
    }
    ::closedir(listing);
    return processes;
}

} // namespace corvane
