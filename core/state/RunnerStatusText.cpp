/*
 * Composes the status, hint and totals texts from runner snapshots and leaves numbers and
 * durations to RunnerFormatting. Where several conditions can hold at once, the order of the tests
 * decides which one the user reads. Time always comes in as an argument, so a text depends on
 * nothing but what is passed.
 */
#include "state/RunnerStatusText.h"

#include "state/OfflineDeadline.h"
#include "state/RunnerFormatting.h"

#include <algorithm>

namespace corvane::RunnerStatusText {

namespace {

std::string issueText(DiscoveryIssue issue)
{
    switch (issue) {
    case DiscoveryIssue::folderMissing:
        return "Folder missing";
    case DiscoveryIssue::notConfigured:
        return "Not configured";
    case DiscoveryIssue::notManageable:
        return "Not manageable from here";
    case DiscoveryIssue::needsAccess:
        return "Needs folder access";
    }
    // Reached only for a value outside the listed enumerators; the switch has no default, so
    // compilers that check enum switches can point out a missing case.
    return "Not manageable from here";
}

} // namespace

std::string allRunnersTitle(std::size_t count)
{
    return count == 1 ? "1 runner" : "All " + std::to_string(count) + " runners";
}

std::string allRunnersStatus(const RunnerSnapshot& runner, Date now, std::optional<double> stuckThresholdHours)
{
    if (runner.isUnregistered())
        return "Not registered on GitHub";
    if (runner.crashLooping)
        return "Crash-looping";
    // An issue hides the local state here, so a busy runner with an issue shows the issue and no
    // job time, although severityRank sorts a stuck runner ahead of one with an issue.
    if (runner.issue)
        return issueText(*runner.issue);
    if (auto since = runner.localState.busySince()) {
        // Without a threshold nothing is marked stuck. With a threshold of 2, a job that began
        // 10,800 seconds ago gives "Busy · 3 h · stuck".
        const bool stuck = stuckThresholdHours && runner.isStuck(now, *stuckThresholdHours);
        return "Busy · " + RunnerFormatting::formatCompactDuration(secondsBetween(*since, now)) + (stuck ? " · stuck" : "");
    }
    if (runner.localState.isOffline())
        return "Stopped" + OfflineDeadline::statusSuffix(runner, now);
    return runner.startedByHand ? "Idle · started by hand, not a service" : "Idle";
}

std::string stateWord(const LocalRunnerState& state)
{
    if (state.isBusy())
        return "Busy";
    return state.isOffline() ? "Stopped" : "Idle";
}

std::string cleanInactiveHint(const RunnerSnapshot& runner)
{
    if (runner.isUnregistered())
        return "Not registered · or Remove it instead";
    // Tested before the offline state, so a runner started by hand gets this hint whether it is
    // idle or already stopped.
    if (runner.startedByHand)
        return "Run by hand · cleaned only while it is off";
    if (runner.localState.isOffline())
        return "Stopped · stays stopped after the clean";
    return "Idle · checkouts, tool cache, temp";
}

std::string busyTitle(std::size_t count)
{
    if (count == 0)
        return "No jobs running";
    return count == 1 ? "1 job running" : std::to_string(count) + " jobs running";
}

std::string busyTotals(std::optional<double> cpuPercent, std::uint64_t memoryBytes)
{
    // formatSize takes a signed count, hence the cast; the CPU part becomes an em dash when there
    // is no value.
    return RunnerFormatting::formatCPUPercent(cpuPercent) + " CPU · "
        + RunnerFormatting::formatSize(static_cast<std::int64_t>(memoryBytes));
}

std::string busyDetail(const RunnerSnapshot& runner)
{
    if (runner.jobTitle)
        return *runner.jobTitle;
    return runner.repoSlug ? runner.repoSlug->fullName() : "Running job";
}

std::string busyElapsed(const RunnerSnapshot& runner, Date now)
{
    const std::optional<Date> since = runner.localState.busySince();
    // A start later than now, as after a clock change, counts as zero, and so does a runner that
    // is not busy.
    return RunnerFormatting::formatTimer(since ? std::max(0.0, secondsBetween(*since, now)) : 0.0);
}

std::optional<std::string> diskMeasuredText(const RunnerSnapshot& runner, Date now)
{
    if (!runner.diskUsage || !runner.diskUsageMeasuredAt)
        return std::nullopt;
    const double age = secondsBetween(*runner.diskUsageMeasuredAt, now);
    // A measurement dated after now has a negative age and also reads as just now. From 60 seconds
    // on the compact form cuts down, so 119 seconds read "measured 1 min ago".
    if (age < 60)
        return "measured just now";
    return "measured " + RunnerFormatting::formatCompactDuration(age) + " ago";
}

} // namespace corvane::RunnerStatusText
