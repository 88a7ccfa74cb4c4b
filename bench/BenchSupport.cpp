/*
 * Times work for the benchmarks, either inside this process through the clock readings or in a
 * child process whose output and resource use are collected. For a child the order is fixed: drain
 * its output, look at it once it has ended but still exists, then reap it. The figures gathered
 * over several runs are reduced to medians before a caller compares them with its target.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::bench {

double processCPUSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A steady clock counts from an arbitrary start, so only the difference between two readings means
// anything.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Waits for the process to end without reaping it, and reads utime, stime, cutime and cstime
// (fields 14 to 17 of its stat line) while it is a zombie.
void readOwnAndChildrenCPU(pid_t pid, CommandRun& run)
{
    siginfo_t info {};
    // WNOWAIT leaves the child to be collected later: reaping it here would remove its /proc entry
    // and leave nothing for wait4 in runCommand.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
        return;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last closing one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return;
    std::istringstream fields(stat.substr(close + 2)); // from field 3, the state
    const std::vector<std::string> values{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (values.size() < 15)
        return;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // Index 0 is field 3, so field 14 is index 11. With 100 ticks a second, 7 user and 5 system
    // ticks give 0.12 s.
    run.ownCPUSeconds = (std::stod(values[11]) + std::stod(values[12])) / tick;
    run.childrenCPUSeconds = (std::stod(values[13]) + std::stod(values[14])) / tick;
}

} // namespace

CommandRun runCommand(const std::vector<std::string>& argv)
{
    CommandRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return run;
    double start = wallSeconds();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[65536];
    // Reads until every write end is closed, before any waiting: a command that fills the pipe
    // would otherwise block and never end.
    for (ssize_t count; (count = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(count));
    ::close(fds[0]);
    if (pid > 0)
        readOwnAndChildrenCPU(pid, run);
    int status = 0;
    rusage usage {};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.cost.wallSeconds = wallSeconds() - start;
        auto seconds = [](const timeval& value) { return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6; };
        run.cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        // A command that could not be executed leaves with 127, so it counts as failed, as does
        // one ended by a signal.
        run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    // For 4, 1, 3, 2 the sorted middle index is 2, giving (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Cost medianCost(const std::vector<Cost>& costs)
{
    std::vector<double> wall, cpu;
    for (const auto& cost : costs) {
        wall.push_back(cost.wallSeconds);
        cpu.push_back(cost.cpuSeconds);
    }
    return {median(wall), median(cpu)};
}

bool reportRatio(const std::string& name, double measured, const std::string& targetText, bool met)
{
    std::printf("  %-34s %8.2fx   target %-10s %s\n", name.c_str(), measured, targetText.c_str(), met ? "met" : "MISSED");
    return met;
}

} // namespace corvane::bench
