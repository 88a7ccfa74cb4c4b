#include "RunnerRules.h"

#include "state/RunnerFormatting.h"

namespace corvane::ctl {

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
    return "Not manageable from here";
}

} // namespace

std::string runnerStatusText(const RunnerSnapshot& runner, Date now)
{
    if (runner.isUnregistered())
        return "Not registered on GitHub";
    if (runner.crashLooping)
        return "Crash-looping";
    if (runner.issue)
        return issueText(*runner.issue);
    if (auto since = runner.localState.busySince())
        return "Busy · " + RunnerFormatting::formatCompactDuration(secondsBetween(*since, now));
    if (runner.localState.isOffline())
        return "Stopped";
    return runner.startedByHand ? "Idle · started by hand, not a service" : "Idle";
}

bool isManageable(const RunnerSnapshot& runner)
{
    return !runner.issue && !runner.startedByHand && runner.launchAgentLabel.has_value();
}

bool offersStart(const RunnerSnapshot& runner)
{
    return isManageable(runner) && runner.localState.isOffline();
}

bool offersStopOrRestart(const RunnerSnapshot& runner)
{
    return isManageable(runner) && !runner.localState.isOffline();
}

bool offersClean(const RunnerSnapshot& runner)
{
    return isManageable(runner) && runner.localState.isIdle();
}

} // namespace corvane::ctl
