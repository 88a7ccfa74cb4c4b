#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim {

// One process as /proc/PID/stat tells it.
struct ProcStat {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t processGroup = 0;
    char state = '?';
    unsigned long long cpuTicks = 0;  // utime + stime, in clock ticks
    unsigned long long startTicks = 0; // since boot; with the pid, a process's identity
};

std::optional<ProcStat> readProcStat(pid_t pid);
std::vector<pid_t> listPids();
// A live (not zombie) process with this pid and start time.
bool isAlive(pid_t pid, unsigned long long startTicks);
bool isAliveNotZombie(pid_t pid);
// Every process whose parent chain leads to `ancestor` (not the ancestor itself), from one reading.
std::vector<pid_t> descendantsOf(pid_t ancestor);
// The value of one variable in /proc/PID/environ, none when absent or unreadable.
std::optional<std::string> environmentValue(pid_t pid, const std::string& key);
// The resolved executable path; empty when unreadable.
std::filesystem::path executableOf(pid_t pid);
// The user id owning the process, none when unreadable.
std::optional<uid_t> ownerOf(pid_t pid);

// Polls `done` every few milliseconds until it holds or `limit` passes; true when it held.
template <class Predicate>
bool pollUntil(std::chrono::milliseconds limit, Predicate&& done);

void sleepFor(std::chrono::milliseconds duration);

template <class Predicate>
bool pollUntil(std::chrono::milliseconds limit, Predicate&& done)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleepFor(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace corvane::sim
