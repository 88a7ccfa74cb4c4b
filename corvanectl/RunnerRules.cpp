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

std::string notOffered(const std::string& action, const RunnerSnapshot& runner, Date now, const std::string& rule)
{
    return action + " is not offered for " + runner.name + " (" + runnerStatusText(runner, now) + "): only " + rule +
           ".";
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

std::optional<std::string> startRefusal(const RunnerSnapshot& runner, Date now)
{
    if (offersStart(runner))
        return std::nullopt;
    return notOffered("Start", runner, now, "a stopped runner under its own service can be started");
}

std::optional<std::string> stopOrRestartRefusal(const RunnerSnapshot& runner, const std::string& actionWord,
                                                bool force, Date now)
{
    if (!offersStopOrRestart(runner))
        return notOffered(actionWord, runner, now,
                          "a busy or idle runner under its own service can be stopped or restarted");
    if (runner.localState.isBusy() && !force)
        return runner.name + " is running a job. " + (actionWord == "Stop" ? "Stopping" : "Restarting") +
               " it now will fail the running job.\nPass --force to confirm: I understand the running job will fail.";
    return std::nullopt;
}

std::optional<std::string> cleanRefusal(const RunnerSnapshot& runner, Date now)
{
    if (offersClean(runner))
        return std::nullopt;
    return notOffered("Clean", runner, now, "an idle runner under its own service can be cleaned");
}

std::optional<std::string> removeRefusal(const RunnerSnapshot& runner, bool dropped, Date now)
{
    if (!dropped)
        return notOffered("Remove", runner, now, "a runner GitHub dropped can be removed");
    if (runner.localState.isBusy())
        return runner.name + " is running a job; it can be removed only while it is not busy.";
    return std::nullopt;
}

std::optional<std::string> reinstateRefusal(const RunnerSnapshot& runner, bool dropped, Date now)
{
    if (dropped)
        return std::nullopt;
    return notOffered("Reinstate", runner, now, "a runner GitHub dropped can be reinstated");
}

} // namespace corvane::ctl
