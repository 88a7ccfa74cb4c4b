/*
 * Spawns real children through one helper, either in batches of four on each churn thread or as a
 * single long sleeper, and reaps each by its own pid, so neither class collects the other's.
 */
#include "ProcessChurn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace corvane::e2e {
namespace {

pid_t start(const char* program, const char* argument)
{
    pid_t pid = -1;
    // A null argument ends the list early, so the program gets only its own name.
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

} // namespace

ProcessChurn::ProcessChurn(int threads)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { churn(); });
}

ProcessChurn::~ProcessChurn()
{
    stopping_ = true;
    for (std::thread& thread : threads_)
        thread.join();
}

void ProcessChurn::churn()
{
    std::vector<pid_t> unreaped;
    while (!stopping_) {
        if (pid_t pid = start("/bin/true", nullptr); pid > 0) {
            unreaped.push_back(pid);
            ++started_;
        }
        // A few live at once, so some are read while they end or after they ended.
        if (unreaped.size() >= 4) {
            for (pid_t pid : unreaped)
                ::waitpid(pid, nullptr, 0);
            unreaped.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Stopping mid-batch leaves up to three children, which would otherwise stay zombies.
    for (pid_t pid : unreaped)
        ::waitpid(pid, nullptr, 0);
}

SteadyChild::SteadyChild() : pid_(start("/bin/sleep", "600"))
{
    // Throwing here keeps the destructor from running, where kill with -1 would signal every
    // process it may.
    if (pid_ <= 0)
        throw std::runtime_error("could not start /bin/sleep");
}

SteadyChild::~SteadyChild()
{
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace corvane::e2e
