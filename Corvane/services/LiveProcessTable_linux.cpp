// The process table read from Linux's /proc. Per process of the current user: its "stat" (the
// owner of the open file, command name, parent, CPU times, start, resident memory) and the "exe"
// and "cwd" links; the refresh cycle's reading takes the "exe" link only of processes named like
// the runner's programs, and no "cwd". Other users' processes cost an open "stat" and a read of
// the "exe" link (as root) or of "cmdline", unless they are runner listeners; for a user other than
// root, a process whose files are root's costs a read of "status" besides in the full reading, to
// learn its real user.
#include "services/LiveProcessTable.h"

#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "services/LiveProcessTableProcFiles_linux.h"
#include "services/LiveProcessTableReading_linux.h"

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

namespace corvane::procreading {

namespace {

using procfiles::pidFromName;
using procfiles::ProcFile;
using procfiles::ProcPath;
using procfiles::readLinkText;
using procfiles::realUserID;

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

// argv[0] from "cmdline" when it is an absolute path: stands in for an "exe" we may not read.
std::string absoluteArgumentZero(int procFD, const char* cmdlinePath)
{
    char buffer[PATH_MAX];
    ssize_t count = ProcFile(procFD, cmdlinePath).read(buffer, sizeof buffer);
    if (count <= 0 || buffer[0] != '/')
        return {};
    return std::string(buffer, ::strnlen(buffer, static_cast<std::size_t>(count)));
}

// Another user's process is of interest only as a runner listener, known by its program's file
// name: the "exe" link's where that can be read (only root may), argv[0]'s otherwise. Not by the
// kernel's command name, which is the name the program was started under (a link's, say), cut to
// 15 bytes. The listener's path, or "" for any other process.
std::string listenerExecutable(int procFD, ProcPath& at, bool mayReadLinks)
{
    std::string executable = mayReadLinks ? readLinkText(procFD, at("exe")) : std::string();
    if (executable.empty())
        executable = absoluteArgumentZero(procFD, at("cmdline"));
    return paths::lastPathComponent(executable) == RunnerFolderLayout::listenerProgramName ? executable : std::string();
}

// Whose the process is. Its files are its effective user's while it is dumpable, and root's when
// it is not (a program that guards secrets, or one started with other rights, like sudo): then the
// real user in "status" says whether it is ours. The refresh reading spares that read for each of
// root's many processes, and takes a process of ours that is not dumpable for root's: nothing it
// serves (finding runners, sampling them) runs undumpable. Root reading the whole table takes root's
// files for root's too; only a process reported as found inside a folder is always asked.
std::optional<uid_t> userOf(const ProcFile& stat, int procFD, ProcPath& at, uid_t currentUser, Reading reading)
{
    std::optional<uid_t> owner = stat.isOpen() ? stat.owner() : std::nullopt;
    const bool ask = reading == Reading::anyUser || (reading == Reading::full && currentUser != 0);
    if (owner == uid_t{0} && ask)
        return realUserID(procFD, at("status")).value_or(0);
    return owner;
}

Date startDate(std::uint64_t startTicks, const SystemConstants& constants)
{
    auto ticks = static_cast<std::uint64_t>(constants.ticksPerSecond);
    std::int64_t micros = constants.bootTimeSeconds * 1'000'000 + static_cast<std::int64_t>(startTicks * 1'000'000 / ticks);
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::microseconds(micros)));
}

void setFigures(ProcessInfoSnapshot& process, const StatFields& fields)
{
    const auto& constants = systemConstants();
    process.ppid = fields.ppid;
    process.startTime = startDate(fields.startTicks, constants);
    process.cpuTimeSeconds = static_cast<double>(fields.userTicks + fields.systemTicks) / static_cast<double>(constants.ticksPerSecond);
    process.footprintBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(fields.residentPages, 0)) * constants.pageSize;
}

} // namespace

std::optional<ProcessInfoSnapshot> readProcess(int procFD, std::string_view pidName, std::int32_t pid, uid_t currentUser,
                                               Reading reading)
{
    ProcPath at(pidName);
    const ProcFile stat(procFD, at("stat"));
    const std::optional<uid_t> user = userOf(stat, procFD, at, currentUser, reading);
    if (!user)
        return std::nullopt;
    ProcessInfoSnapshot process;
    const bool filtered = reading != Reading::anyUser;
    if (filtered && *user != currentUser
        && (process.executablePath = listenerExecutable(procFD, at, currentUser == 0)).empty())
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
    const bool wantsExecutable = reading != Reading::forRefresh || RunnerFolderLayout::isRunnerProgramName(*name);
    if (process.executablePath.empty() && wantsExecutable)
        process.executablePath = readLinkText(procFD, at("exe"));
    process.pid = pid;
    process.uid = *user;
    setFigures(process, *fields);
    if (reading == Reading::forRefresh)
        return process;
    if (auto cwd = readLinkText(procFD, at("cwd")); !cwd.empty())
        process.workingDirectory = std::move(cwd);
    return process;
}

} // namespace corvane::procreading

namespace corvane {

using procreading::Reading;

std::uint32_t LiveProcessTable::currentUserID() const { return ::getuid(); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::listProcesses() const { return procreading::listProcesses(Reading::full); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::listProcessesForRefresh() const
{
    return procreading::listProcesses(Reading::forRefresh);
}

} // namespace corvane

namespace corvane::procreading {

std::vector<ProcessInfoSnapshot> listProcesses(Reading reading)
{
    std::vector<ProcessInfoSnapshot> processes;
    DIR* listing = ::opendir("/proc");
    if (!listing)
        return processes;
    const std::uint32_t currentUser = ::getuid();
    const int procFD = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name(entry->d_name);
        if (auto pid = pidFromName(name))
            if (auto process = readProcess(procFD, name, *pid, currentUser, reading))
                processes.push_back(std::move(*process));
    }
    ::closedir(listing);
    return processes;
}

} // namespace corvane::procreading
