#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace corvane::sim {

// A workflow run and its job in GitHub's REST shapes, as the simulated GitHub stores and lists
// them. The run carries its jobs under "jobs", which the run list leaves out.
struct RunDescription {
    std::string repo;        // owner/repo
    std::int64_t runId = 0;
    std::int64_t jobId = 0;
    std::string workflow;    // the run's "name"
    std::string branch;      // "head_branch"; may be empty
    std::optional<std::int64_t> pullRequest;
    std::string jobName;
    std::int64_t runnerId = 0;
    std::string runnerName;
    std::time_t startedAt = 0;
};

nlohmann::json makeWorkflowRun(const RunDescription& run);
// Marks the run and its jobs completed with the given conclusion ("success", "cancelled", ...).
void completeWorkflowRun(nlohmann::json& run, const std::string& conclusion, std::time_t at);

} // namespace corvane::sim
