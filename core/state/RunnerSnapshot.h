#pragma once

#include "common/Date.h"
#include "config/RepoSlug.h"
#include "discovery/DiscoveryIssue.h"
#include "discovery/ServiceDefinition.h"
#include "filesystem/FileIdentity.h"
#include "layout/DiskUsageBreakdown.h"
#include "layout/RunnerNames.h"
#include "process/LocalRunnerState.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// Everything the user interface shows about one runner, as one value; identified by `id`.
struct RunnerSnapshot {
    std::string id;
    std::string name;
    std::optional<RepoSlug> repoSlug;
    std::filesystem::path rootURL;
    LocalRunnerState localState = LocalRunnerState::offline();
    std::optional<DiscoveryIssue> issue;
    bool startedByHand = false;
    bool crashLooping = false;
    std::optional<double> cpuPercent;
    std::uint64_t memoryBytes = 0;
    int processCount = 0;
    std::vector<double> cpuHistory;
    std::optional<DiskUsageBreakdown> diskUsage;
    // When `diskUsage` was measured, by this run or by another that shares the disk-usage cache.
    std::optional<Date> diskUsageMeasuredAt;
    std::optional<std::string> jobTitle;
    // The label of the runner's service (a launch agent's label, a systemd unit's name).
    std::optional<std::string> launchAgentLabel;
    // The service itself, as discovery read it; a snapshot built by hand may carry the label only.
    std::optional<ServiceDefinition> service;
    std::string workFolderName = std::string(RunnerFolderLayout::defaultWorkFolderName);
    std::optional<FileIdentity> identity;
    std::optional<bool> isRegisteredOnGitHub;
    std::optional<std::string> droppedAgoText;
    // When the runner's listener last ran, read from its logs; carried while the runner is offline.
    std::optional<Date> offlineSince;
    // Its ".runner" says it takes one job and is then deleted; GitHub deletes such a runner sooner.
    bool ephemeral = false;

    // Busy with a job that started at least `thresholdHours` before `now`.
    bool isStuck(Date now, double thresholdHours) const;
    // GitHub answered and no longer lists the runner; not knowing is not unregistered.
    bool isUnregistered() const { return isRegisteredOnGitHub.has_value() && !*isRegisteredOnGitHub; }
    bool isInactive() const { return !localState.isBusy() && !issue.has_value(); }

    // How urgently the runner needs the user, 0 (GitHub dropped it) to 7 (idle under its service).
    int severityRank(Date now, double stuckThresholdHours) const;

    // A sorted copy, worst first; ties go to the longer-running job, then to the name (ignoring case).
    static std::vector<RunnerSnapshot> sortedWorstFirst(std::span<const RunnerSnapshot> snapshots, Date now,
                                                        double stuckThresholdHours);

    // A placeholder built from a few values; `name` falls back to the id.
    static RunnerSnapshot stub(std::string id, std::optional<std::string> name, LocalRunnerState state,
                               bool crashLooping);

    bool operator==(const RunnerSnapshot&) const = default;
};

} // namespace corvane
