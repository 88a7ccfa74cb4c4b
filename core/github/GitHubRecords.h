#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// Records of GitHub's REST answers. Each decodes strictly by its explicit JSON keys (required keys
// present with their JSON type, optional ones absent, null or of their type; other keys ignored)
// and throws RunnerCoreError::invalidJSON otherwise.

struct GitHubRunnerLabel {
    std::string name;
    bool operator==(const GitHubRunnerLabel&) const = default;
};

struct GitHubRunner {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> os;
    std::string status;
    bool busy = false;
    std::vector<GitHubRunnerLabel> labels;
    // One runner asked for by its id.
    static GitHubRunner decode(std::span<const std::uint8_t> json);
    bool operator==(const GitHubRunner&) const = default;
};

struct GitHubRunnersResponse {
    std::vector<GitHubRunner> runners;
    // How many runners GitHub has in all ("total_count"); a page holds at most 100 of them.
    std::optional<std::int64_t> totalCount;
    static GitHubRunnersResponse decode(std::span<const std::uint8_t> json);
    // gh's `api --paginate` prints every page's document right after the one before. Their
    // runners in order; the total only when every page gave the same one (the list did not
    // change while it was read).
    static GitHubRunnersResponse decodePages(std::span<const std::uint8_t> json);
    // True only when these are all the runners GitHub has: as many distinct ids as its total.
    bool isComplete() const;
    std::string encode() const;
    bool operator==(const GitHubRunnersResponse&) const = default;
};

struct GitHubPullRequestRef {
    std::int64_t number = 0;
    bool operator==(const GitHubPullRequestRef&) const = default;
};

struct GitHubWorkflowRun {
    std::int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> headBranch;
    std::optional<std::string> htmlURL;
    std::optional<std::vector<GitHubPullRequestRef>> pullRequests;
    bool operator==(const GitHubWorkflowRun&) const = default;
};

struct GitHubWorkflowRunsResponse {
    std::vector<GitHubWorkflowRun> workflowRuns;
    static GitHubWorkflowRunsResponse decode(std::span<const std::uint8_t> json);
    std::string encode() const;
    bool operator==(const GitHubWorkflowRunsResponse&) const = default;
};

struct GitHubRunJob {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::int64_t> runnerID;
    std::optional<std::string> runnerName;
    std::optional<std::string> startedAt;
    bool operator==(const GitHubRunJob&) const = default;
};

struct GitHubRunJobsResponse {
    std::vector<GitHubRunJob> jobs;
    static GitHubRunJobsResponse decode(std::span<const std::uint8_t> json);
    std::string encode() const;
    bool operator==(const GitHubRunJobsResponse&) const = default;
};

} // namespace corvane
