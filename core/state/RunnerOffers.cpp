#include "state/RunnerOffers.h"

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

} // namespace corvane::RunnerOffers
