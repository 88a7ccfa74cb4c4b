/*
 * Decides which actions a runner is offered, from its snapshot alone. The start, stop, restart and
 * clean rules build on isManageable and then split by local state. The clean of all inactive
 * runners goes another way: cannotBePaused narrows the sections, and those sections determine the
 * bytes counted.
 */
#include "state/RunnerOffers.h"

#include "state/RunnerCleanBytes.h"

namespace corvane::RunnerOffers {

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

bool needsBusyJobAcknowledgement(const RunnerSnapshot& runner, bool isStart)
{
    return !isStart && runner.localState.isBusy();
}

bool allowsRemoval(const RunnerSnapshot& runner)
{
    return !runner.localState.isBusy();
}

bool offersReviewAndClean(std::int64_t reclaimableBytesTotal)
{
    return reclaimableBytesTotal >= 100'000'000;
}

bool cannotBePaused(const RunnerSnapshot& runner)
{
    // An offline runner is never caught here, even one started by hand, because nothing is running
    // that would have to be paused.
    return runner.localState.isIdle() && (runner.startedByHand || !runner.launchAgentLabel);
}

std::set<CleanupSection> inactiveCleanSections(const RunnerSnapshot& runner, bool includeOldLogs)
{
    std::set<CleanupSection> sections;
    if (!cannotBePaused(runner))
        sections = {CleanupSection::checkouts, CleanupSection::toolCache, CleanupSection::actionsAndTemp};
    if (includeOldLogs)
        sections.insert(CleanupSection::oldLogs);
    return sections;
}

std::int64_t inactiveCleanFreedBytes(const RunnerSnapshot& runner, bool includeOldLogs)
{
    // Uses the same section set as the clean, so the estimate leaves out work files the runner
    // keeps.
    return RunnerCleanBytes::freedBytes(runner, inactiveCleanSections(runner, includeOldLogs));
}

// The limit follows formatSize: 500,000 bytes round up to "1 MB", 499,999 down to "0 MB".
bool worthCleaning(std::int64_t freedBytes)
{
    // Sizes round to whole megabytes below a gigabyte.
    return freedBytes >= 500'000;
}

} // namespace corvane::RunnerOffers
