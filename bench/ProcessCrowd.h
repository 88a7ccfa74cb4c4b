#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace corvane::bench {

// The processes in the table right now, of every user.
int processCount();

// Idle processes that make the process table large or stand in for a runner's programs; all are
// killed when the crowd ends, and each dies with the benchmark should the benchmark be killed.
class ProcessCrowd {
public:
    ProcessCrowd() = default;
    // `size` sleeping processes, run as `user` when given (needs root).
    ProcessCrowd(int size, std::optional<uid_t> user);
    ~ProcessCrowd();
    ProcessCrowd(const ProcessCrowd&) = delete;
    ProcessCrowd& operator=(const ProcessCrowd&) = delete;

    // Runs `program 600` (a copy of sleep under another name serves) and returns once it has been
    // executed, so the table already shows its path; its pid, or -1.
    pid_t start(const std::string& program = "/bin/sleep", std::optional<uid_t> user = std::nullopt);
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

} // namespace corvane::bench
