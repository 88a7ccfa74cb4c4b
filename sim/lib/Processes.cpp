/*
 * Answers questions about processes from /proc. A process can vanish between being listed and
 * being read, so the readers return an empty value instead of throwing. The liveness checks and
 * descendantsOf() all build on readProcStat(), each call reading afresh.
 */
#include "Processes.h"

#include <dirent.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

std::string procFile(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// Fields after the command name, which is in parentheses and may hold spaces.
std::optional<ProcStat> parseStat(pid_t pid, const std::string& line)
{
    // The name may itself hold a ")", as in "7 (a) b) S 1 7", so only the last one ends it.
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    ProcStat stat;
    stat.pid = pid;
    std::string skip;
    unsigned long long utime = 0, stime = 0;
    fields >> stat.state >> stat.ppid >> stat.processGroup;
    // Counting from 1, state, ppid and group are fields 3 to 5. Skipping 6 to 13 leads to utime
    // and stime (14, 15), and skipping 16 to 21 to the start time (22).
    for (int field = 6; field <= 13; ++field)
        fields >> skip;
    fields >> utime >> stime;
    for (int field = 16; field <= 21; ++field)
        fields >> skip;
    fields >> stat.startTicks;
    // A failed read leaves the stream failed, so this one test covers a short line at any field.
    if (!fields)
        return std::nullopt;
    stat.cpuTicks = utime + stime;
    return stat;
}

} // namespace

std::optional<ProcStat> readProcStat(pid_t pid)
{
    std::ifstream in(procFile(pid, "stat"));
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    return parseStat(pid, line);
}

std::vector<pid_t> listPids()
{
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return pids;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are digits to the end count: "self" stops at its first character.
        if (end != entry->d_name && *end == '\0' && pid > 0)
            pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return pids;
}

// The start time tells the process from a later one that got the same pid.
bool isAlive(pid_t pid, unsigned long long startTicks)
{
    auto stat = readProcStat(pid);
    return stat && stat->startTicks == startTicks && stat->state != 'Z' && stat->state != 'X';
}

bool isAliveNotZombie(pid_t pid)
{
    auto stat = readProcStat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
}

std::vector<pid_t> descendantsOf(pid_t ancestor)
{
    std::map<pid_t, pid_t> parentOf;
    for (pid_t pid : listPids())
        if (auto stat = readProcStat(pid))
            parentOf[pid] = stat->ppid;
    std::vector<pid_t> found;
    for (auto [pid, parent] : parentOf) {
        // Climbs from each process towards the root. The stats are read one after another, so
        // reused pids could form a loop; the depth limit ends it.
        for (int depth = 0; parent > 0 && depth < 4096; ++depth) {
            if (parent == ancestor) {
                found.push_back(pid);
                break;
            }
            // A parent that is not in the map ends the climb as 0.
            auto up = parentOf.find(parent);
            parent = up == parentOf.end() ? 0 : up->second;
        }
    }
    return found;
}

std::optional<std::string> environmentValue(pid_t pid, const std::string& key)
{
    std::ifstream in(procFile(pid, "environ"), std::ios::binary);
    std::string entry;
    std::string prefix = key + "=";
    // Entries end in NUL, and the "=" in the prefix keeps PATH from matching PATHEXT.
    while (in && std::getline(in, entry, '\0'))
        if (entry.compare(0, prefix.size(), prefix) == 0)
            return entry.substr(prefix.size());
    return std::nullopt;
}

fs::path executableOf(pid_t pid)
{
    std::error_code error;
    fs::path exe = fs::read_symlink(procFile(pid, "exe"), error);
    return error ? fs::path() : exe;
}

std::optional<uid_t> ownerOf(pid_t pid)
{
    std::ifstream in(procFile(pid, "status"));
    std::string line;
    // The line lists several ids; strtoul stops after the first, the real one.
    while (std::getline(in, line))
        if (line.compare(0, 4, "Uid:") == 0)
            return static_cast<uid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
    return std::nullopt;
}

void sleepFor(std::chrono::milliseconds duration)
{
    timespec request{static_cast<time_t>(duration.count() / 1000), static_cast<long>(duration.count() % 1000) * 1000000L};
    // An interrupted nanosleep stores the remaining time in `request`, so the loop sleeps only the
    // rest.
    while (::nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

} // namespace corvane::sim
