#pragma once

#include <sys/types.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvane::e2e {

// Processes starting and ending as fast as the machine allows while it lives: threads that each
// start a short program, leave it unreaped for a moment (a zombie, whose links cannot be read) and
// reap it, again and again, pausing a moment between rounds so that the machine's other tests
// keep their cores. Ends every process it started when destroyed.
class ProcessChurn {
public:
    explicit ProcessChurn(int threads = 2);
    ~ProcessChurn();
    ProcessChurn(const ProcessChurn&) = delete;
    ProcessChurn& operator=(const ProcessChurn&) = delete;

    // How many processes have started so far.
    long started() const { return started_; }

private:
    void churn();

    std::atomic<bool> stopping_{false};
    std::atomic<long> started_{0};
    std::vector<std::thread> threads_;
};

// A child that sleeps until it is ended: a process that lives through every reading. Killed and
// reaped when the object goes.
class SteadyChild {
public:
    SteadyChild();
    ~SteadyChild();
    SteadyChild(const SteadyChild&) = delete;
    SteadyChild& operator=(const SteadyChild&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace corvane::e2e
