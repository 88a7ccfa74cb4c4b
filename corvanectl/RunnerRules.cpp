/*
 * Decides whether the command line turns an action down, and words the reason. Each function
 * returns none when the action may go ahead and otherwise a message for the user. What is offered
 * comes from RunnerOffers or from the caller's `dropped` flag, so these functions add the wording
 * and the order of the checks, not rules of their own.
 */
#include "RunnerRules.h"

#include "common/DisplayText.h"
#include "state/RunnerOffers.h"
#include "state/RunnerStatusText.h"

namespace corvane::ctl {

namespace {

// `rule` completes a sentence that starts with "only" and gets its full stop here, so callers pass
// it without either.
std::string notOffered(const std::string& action, const RunnerSnapshot& runner, Date now, const std::string& rule)
{
    return action + " is not offered for " + DisplayText::oneLine(runner.name) + " (" + RunnerStatusText::allRunnersStatus(runner, now) +
           "): only " + rule + ".";
}

} // namespace

std::optional<std::string> startRefusal(const RunnerSnapshot& runner, Date now)
{
    if (RunnerOffers::offersStart(runner))
        return std::nullopt;
    return notOffered("Start", runner, now, "a stopped runner under its own service can be started");
}

std::optional<std::string> stopOrRestartRefusal(const RunnerSnapshot& runner, const std::string& actionWord,
                                                bool force, Date now)
{
    // Checked before the busy job, so `force` cannot get past it: it stands in for the
    // acknowledgement and nothing else.
    if (!RunnerOffers::offersStopOrRestart(runner))
        return notOffered(actionWord, runner, now,
                          "a busy or idle runner under its own service can be stopped or restarted");
    // The wording depends on the exact word "Stop"; any other word reads as a restart.
    if (RunnerOffers::needsBusyJobAcknowledgement(runner, false) && !force)
        return DisplayText::oneLine(runner.name) + " is running a job. " + (actionWord == "Stop" ? "Stopping" : "Restarting") +
               " it now will fail the running job.\nPass --force to confirm: I understand the running job will fail.";
    return std::nullopt;
}

std::optional<std::string> cleanRefusal(const RunnerSnapshot& runner, Date now)
{
    if (RunnerOffers::offersClean(runner))
        return std::nullopt;
    return notOffered("Clean", runner, now, "an idle runner under its own service can be cleaned");
}

std::optional<std::string> removeRefusal(const RunnerSnapshot& runner, bool dropped, Date now)
{
    // Registration is checked first, so a busy runner that GitHub still lists is told about the
    // registration and not about its job.
    if (!dropped)
        return notOffered("Remove", runner, now, "a runner GitHub dropped can be removed");
    // There is no `force` here: while removal is not allowed, the user has to wait for the job to
    // end.
    if (!RunnerOffers::allowsRemoval(runner))
        return DisplayText::oneLine(runner.name) + " is running a job; it can be removed only while it is not busy.";
    return std::nullopt;
}

std::optional<std::string> reinstateRefusal(const RunnerSnapshot& runner, bool dropped, Date now)
{
    // Only `dropped` decides; the runner's state matters just for the status named in the refusal.
    if (dropped)
        return std::nullopt;
    return notOffered("Reinstate", runner, now, "a runner GitHub dropped can be reinstated");
}

} // namespace corvane::ctl
