#pragma once

#include "common/Date.h"
#include "github/GitHubError.h"
#include "state/MenuBarStatus.h"
#include "state/RunnerSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ctl {

// The GitHub connection as the popover shows it: the outcome of the last pass and its four texts.
struct GitHubStatusView {
    enum class Status { ok, unknown, notChecked };
    Status status = Status::notChecked;
    std::optional<Date> checkedAt; // ok only
    std::optional<GitHubError> error; // unknown only
    std::string footerText;
    std::optional<std::string> bannerTitle;
    std::optional<std::string> bannerActionTitle;
    std::optional<std::string> setupCommand;
};

// The two readings of the processes the CPU figures are rates between.
struct CpuSamplingSpan {
    Date from;
    Date to;
};

// Everything the command line reports after a refresh, copied out of the coordinator as values
// (its derived lists in its own orders), so every renderer is a pure function of one value.
struct StatusView {
    Date now;
    double stuckThresholdHours = 2.0;
    std::vector<RunnerSnapshot> runners;
    GitHubStatusView gitHub;
    MenuBarStatus menuBar;
    std::vector<RunnerSnapshot> busyRunners;
    std::optional<double> busyCPUPercentTotal;
    std::uint64_t busyMemoryBytesTotal = 0;
    std::vector<RunnerSnapshot> cleanableInactiveRunners;
    std::int64_t reclaimableBytesTotal = 0;
    std::vector<RunnerSnapshot> unregisteredRunners;
    bool isMeasuringDisk = false;
    // When the refresh began: a disk measurement older than this was reused, not taken now.
    std::optional<Date> refreshStartedAt;
    // Present while some runner has a CPU figure.
    std::optional<CpuSamplingSpan> cpuSampling;

    bool isUnregistered(const RunnerSnapshot& runner) const;
    // "measured 4 min ago" for a disk measurement reused from before the refresh; none otherwise.
    std::optional<std::string> reusedDiskMeasurementText(const RunnerSnapshot& runner) const;
};

// Whether `runners` holds a snapshot of the same runner (the same id).
bool containsRunner(const std::vector<RunnerSnapshot>& runners, const RunnerSnapshot& runner);

} // namespace corvane::ctl
