#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::sim {

// A job queued on the simulated GitHub for one runner: what GitHub shows of it, and what its
// processes do while it runs.
struct JobSpec {
    std::string runner;            // the runner's name; the first listener of that name takes it
    std::string workflow = "CI";
    std::string branch = "main";
    std::optional<std::int64_t> pullRequest;
    std::string job = "build";
    double seconds = 30;           // 0: until the runner is stopped
    bool repeat = false;           // queued again when it ends, so the runner stays busy
    int cpuPercent = 30;           // per busy process, 100 is one core
    bool wave = false;             // the CPU use swells and ebbs, for a visible trend
    int busyProcesses = 1;
    int idleProcesses = 1;         // processes that only hold memory
    int memoryMB = 32;             // per process
    int workMB = 16;               // what the job adds to the work folder
    bool leavesDaemon = false;     // a step starts a process in a session of its own that outlives the job
    int exitCode = 0;
};

nlohmann::json toJson(const JobSpec& job);
JobSpec jobFromJson(const nlohmann::json& json);

} // namespace corvane::sim
