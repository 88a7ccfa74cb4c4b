#pragma once

#include "commands/LaunchdStatus.h"
#include "common/Date.h"
#include "github/GitHubRunnerState.h"
#include "layout/DiskUsageBreakdown.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// One good disk measurement of a runner and when it was taken.
struct DiskUsageCacheEntry {
    Date measuredAt;
    DiskUsageBreakdown usage;
    bool operator==(const DiskUsageCacheEntry&) const = default;
};

// What the coordinator remembers between refreshes, keyed by runner id. Entries of runners that
// disappear are never removed, only no longer read; apart from a clean emptying the disk cache,
// entries are only added or replaced.
struct CoordinatorCaches {
    std::unordered_map<std::string, DiskUsageCacheEntry> diskUsage;
    std::unordered_map<std::string, GitHubRunnerState> gitHubStates;
    // The last non-empty label list GitHub reported.
    std::unordered_map<std::string, std::vector<std::string>> labels;
    std::unordered_map<std::string, std::string> jobTitles;
    // The start of the job whose title GitHub was last asked for, so each job is asked about once
    // between full refreshes.
    std::unordered_map<std::string, Date> jobTitleAskedFor;
    std::unordered_map<std::string, LaunchdStatus> launchdStatus;
    // The agent id of the runner's ".runner", remembered from discovery.
    std::unordered_map<std::string, std::int64_t> agentIDsByRunnerID;
    // When each stopped runner last ran, read once per full refresh; dropped when it runs again.
    std::unordered_map<std::string, Date> offlineSince;
    // Start of the last full refresh that was not skipped.
    std::optional<Date> lastFullRefreshAt;
    // The times of the last two rebuilds: every runner is sampled at each, so a CPU figure of the
    // last rebuild is a rate over the span between them.
    std::optional<Date> previousRebuildAt;
    std::optional<Date> lastRebuildAt;

    // What a snapshot shows as its registration: true for registered, false for unregistered,
    // absent for unknown or never asked.
    std::optional<bool> registration(const std::string& id) const;

    // What GitHub said of the runner, and its labels when it reported any.
    void rememberGitHubState(const std::string& id, GitHubRunnerState state);

    template <class Map>
    static std::optional<typename Map::mapped_type> lookUp(const Map& map, const std::string& id)
    {
        auto found = map.find(id);
        return found == map.end() ? std::nullopt : std::optional(found->second);
    }
};

} // namespace corvane
