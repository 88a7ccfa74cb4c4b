#include "Benchmarks.h"
#include "BenchSupport.h"

#include "services/LiveProcessTable.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::bench {

namespace {

int processCount()
{
    int count = 0;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr)
        count += entry->d_name[0] >= '1' && entry->d_name[0] <= '9';
    if (proc)
        ::closedir(proc);
    return count;
}

// Idle "sleep" processes that make the table large; all are killed when this ends, and each
// dies with the benchmark should the benchmark itself be killed.
class ProcessCrowd {
public:
    ProcessCrowd(int size, std::optional<uid_t> user)
    {
        for (int i = 0; i < size; ++i)
            if (pid_t pid = start(user); pid > 0)
                pids_.push_back(pid);
    }
    ~ProcessCrowd()
    {
        for (pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }
    ProcessCrowd(const ProcessCrowd&) = delete;
    ProcessCrowd& operator=(const ProcessCrowd&) = delete;

private:
    static pid_t start(std::optional<uid_t> user)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return -1;
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            bool ready = ::getppid() == parent && (!user || (::setgroups(0, nullptr) == 0 && ::setgid(*user) == 0 && ::setuid(*user) == 0));
            if (ready)
                ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char byte;
        while (pid > 0 && ::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        } // returns at the exec, which closes the pipe
        ::close(fds[0]);
        return pid;
    }

    std::vector<pid_t> pids_;
};

struct Reading {
    Cost cost;
    std::size_t listed = 0;
};

Reading listOnce(const LiveProcessTable& table)
{
    double wall = wallSeconds(), cpu = processCPUSeconds();
    auto processes = table.listProcesses();
    return {{wallSeconds() - wall, processCPUSeconds() - cpu}, processes.size()};
}

bool compareWithPs(const char* title, int repetitions, double target)
{
    const std::vector<std::string> ps = {"ps", "-e", "-o", "pid,ppid,uid,lstart,time,rss,comm"};
    LiveProcessTable table;
    runCommand(ps);
    listOnce(table);
    std::vector<Cost> psCosts, ourCosts;
    std::size_t listed = 0;
    for (int i = 0; i < repetitions; ++i) {
        psCosts.push_back(runCommand(ps).cost);
        Reading reading = listOnce(table);
        ourCosts.push_back(reading.cost);
        listed = reading.listed;
    }
    Cost psCost = medianCost(psCosts), ours = medianCost(ourCosts);
    int total = processCount();
    std::printf("\n%s: %d processes, %zu listed (median of %d)\n", title, total, listed, repetitions);
    std::printf("  %-34s %8.2f ms CPU %6.1f us/process\n", "ps -e -o pid,ppid,uid,lstart,...", psCost.cpuSeconds * 1e3, psCost.cpuSeconds * 1e6 / total);
    std::printf("  %-34s %8.2f ms CPU %6.1f us/process\n", "LiveProcessTable::listProcesses", ours.cpuSeconds * 1e3, ours.cpuSeconds * 1e6 / total);
    char targetText[16];
    std::snprintf(targetText, sizeof targetText, "<= %.2gx", target);
    return reportRatio("CPU time relative to ps", ours.cpuSeconds / psCost.cpuSeconds, targetText, ours.cpuSeconds <= target * psCost.cpuSeconds);
}

} // namespace

bool runProcessTableBenchmark(const BenchOptions& options)
{
    constexpr int wanted = 1000;
    bool met = true;
    {
        ProcessCrowd crowd(std::max(0, wanted + 10 - processCount()), std::nullopt);
        met &= compareWithPs("LiveProcessTable vs ps, every process the user's own", options.repetitions, 0.5);
    }
    if (::geteuid() != 0) {
        std::printf("\n(the run with other users' processes starts them as another user and needs root)\n");
        return met;
    }
    ProcessCrowd strangers(wanted, uid_t{65534});
    // No target of its own beyond "far less": shown against ps for scale.
    met &= compareWithPs("LiveProcessTable vs ps, most processes another user's", options.repetitions, 0.5);
    return met;
}

} // namespace corvane::bench
