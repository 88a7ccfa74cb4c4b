/*
 * Builds the JSON of a workflow run from a RunDescription and later marks it finished.
 * makeWorkflowRun embeds the job from makeJob and the pull request list, which come from the same
 * description, so ids, links and start times agree. completeWorkflowRun then edits such a document
 * in place.
 */
#include "GitHubShapes.h"

#include "Clock.h"

using nlohmann::json;

namespace corvane::sim {

namespace {

std::string apiBase(const std::string& repo)
{
    return "https://api.github.com/repos/" + repo;
}

// A run without a pull request gets an empty array, not null. Number 12 gives the id 900012 and a
// url ending in /pulls/12.
json pullRequestsOf(const RunDescription& run)
{
    json list = json::array();
    if (run.pullRequest) {
        std::string number = std::to_string(*run.pullRequest);
        list.push_back({{"url", apiBase(run.repo) + "/pulls/" + number},
                        {"id", 900000 + *run.pullRequest},
                        {"number", *run.pullRequest},
                        {"head", {{"ref", run.branch}, {"sha", "5f2d9c1e8a7b6c5d4e3f2a1b0c9d8e7f6a5b4c3d"}}},
                        {"base", {{"ref", "main"}, {"sha", "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567"}}}});
    }
    return list;
}

// The job starts in progress, with a null conclusion and completed_at for completeWorkflowRun to
// fill in. An empty branch stays an empty string here, whereas the run turns it into null.
json makeJob(const RunDescription& run)
{
    std::string started = isoTimestamp(run.startedAt);
    return {{"id", run.jobId},
            {"run_id", run.runId},
            {"run_url", apiBase(run.repo) + "/actions/runs/" + std::to_string(run.runId)},
            {"node_id", "CR_sim" + std::to_string(run.jobId)},
            {"head_sha", "5f2d9c1e8a7b6c5d4e3f2a1b0c9d8e7f6a5b4c3d"},
            {"html_url", "https://github.com/" + run.repo + "/actions/runs/" + std::to_string(run.runId) + "/job/" + std::to_string(run.jobId)},
            {"status", "in_progress"},
            {"conclusion", nullptr},
            {"created_at", started},
            {"started_at", started},
            {"completed_at", nullptr},
            {"name", run.jobName},
            {"steps", json::array()},
            {"labels", json::array({"self-hosted"})},
            {"runner_id", run.runnerId},
            {"runner_name", run.runnerName},
            {"runner_group_id", 1},
            {"runner_group_name", "Default"},
            {"workflow_name", run.workflow},
            {"head_branch", run.branch}};
}

} // namespace

// The presence of a pull request number decides the event: "pull_request" with one, "push"
// without. The run number is the remainder of the id, so run 1042 gets number 42, and ids 1000
// apart share one.
json makeWorkflowRun(const RunDescription& run)
{
    std::string started = isoTimestamp(run.startedAt);
    return {{"id", run.runId},
            {"name", run.workflow},
            {"node_id", "WFR_sim" + std::to_string(run.runId)},
            {"head_branch", run.branch.empty() ? json() : json(run.branch)},
            {"head_sha", "5f2d9c1e8a7b6c5d4e3f2a1b0c9d8e7f6a5b4c3d"},
            {"path", ".github/workflows/" + run.workflow + ".yml"},
            {"display_title", run.jobName},
            {"run_number", run.runId % 1000},
            {"event", run.pullRequest ? "pull_request" : "push"},
            {"status", "in_progress"},
            {"conclusion", nullptr},
            {"workflow_id", 161335},
            {"url", apiBase(run.repo) + "/actions/runs/" + std::to_string(run.runId)},
            {"html_url", "https://github.com/" + run.repo + "/actions/runs/" + std::to_string(run.runId)},
            {"pull_requests", pullRequestsOf(run)},
            {"created_at", started},
            {"updated_at", started},
            {"run_attempt", 1},
            {"run_started_at", started},
            {"jobs", json::array({makeJob(run)})}};
}

void completeWorkflowRun(json& run, const std::string& conclusion, std::time_t at)
{
    run["status"] = "completed";
    run["conclusion"] = conclusion;
    run["updated_at"] = isoTimestamp(at);
    // The loop takes references, so the jobs change inside the run itself and get its conclusion
    // and time.
    for (auto& job : run["jobs"]) {
        job["status"] = "completed";
        job["conclusion"] = conclusion;
        job["completed_at"] = isoTimestamp(at);
    }
}

} // namespace corvane::sim
