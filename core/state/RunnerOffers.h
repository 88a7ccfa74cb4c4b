#pragma once

#include "state/RunnerSnapshot.h"

#include <cstdint>

namespace corvane::RunnerOffers {

// Which actions a runner is offered, shared by the popover and the command line so neither offers
// what the other would not.

// No discovery issue, not started by hand, and under a launch agent: only then may its service be
// started, stopped or restarted, or the runner cleaned on its own. Being dropped by GitHub does
// not take this away.
bool isManageable(const RunnerSnapshot& runner);
// Manageable and stopped.
bool offersStart(const RunnerSnapshot& runner);
// Manageable and busy or idle.
bool offersStopOrRestart(const RunnerSnapshot& runner);
// Manageable and idle.
bool offersClean(const RunnerSnapshot& runner);

// Stopping or restarting a busy runner fails its job, so that needs the user's acknowledgement;
// starting never does.
bool needsBusyJobAcknowledgement(const RunnerSnapshot& runner, bool isStart);
// A dropped runner may be removed only while it is not busy.
bool allowsRemoval(const RunnerSnapshot& runner);

// The main popover offers "Review and clean" of the inactive runners from 100 MB of cache they
// could give back; below that it shows no reclaim section.
bool offersReviewAndClean(std::int64_t reclaimableBytesTotal);

} // namespace corvane::RunnerOffers
