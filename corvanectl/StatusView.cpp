/*
 * Answers two questions from values already in the view: whether a list holds a runner, and
 * whether its disk figure predates the refresh.
 */
#include "StatusView.h"

#include "state/RunnerStatusText.h"

#include <algorithm>

namespace corvane::ctl {

bool StatusView::isUnregistered(const RunnerSnapshot& runner) const
{
    return containsRunner(unregisteredRunners, runner);
}

std::optional<std::string> StatusView::reusedDiskMeasurementText(const RunnerSnapshot& runner) const
{
    // Both times must be known; a measurement made exactly at the start counts as new.
    const bool reused = runner.diskUsageMeasuredAt && refreshStartedAt && *runner.diskUsageMeasuredAt < *refreshStartedAt;
    return reused ? RunnerStatusText::diskMeasuredText(runner, now) : std::nullopt;
}

bool containsRunner(const std::vector<RunnerSnapshot>& runners, const RunnerSnapshot& runner)
{
    return std::any_of(runners.begin(), runners.end(), [&runner](const RunnerSnapshot& r) { return r.id == runner.id; });
}

} // namespace corvane::ctl
