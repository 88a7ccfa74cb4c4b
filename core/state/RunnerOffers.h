#pragma once

#include "layout/CleanupSection.h"
#include "state/RunnerSnapshot.h"

#include <cstdint>
#include <set>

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

// A runner that runs without a service of its own (started by hand) cannot be paused for a clean,
// and its work folder must not be cleaned under a running listener.
bool cannotBePaused(const RunnerSnapshot& runner);
// What a clean of all inactive runners takes from this one: the work files (checkouts, tool
// cache, actions and temp files), and the old logs when they are included; a runner that cannot
// be paused keeps its work files and offers only its old logs.
std::set<CleanupSection> inactiveCleanSections(const RunnerSnapshot& runner, bool includeOldLogs);
// The bytes that clean frees from this runner, from its last measurement.
std::int64_t inactiveCleanFreedBytes(const RunnerSnapshot& runner, bool includeOldLogs);
// A runner whose clean would free what sizes show as "0 MB" is left out, not paused for nothing.
bool worthCleaning(std::int64_t freedBytes);

} // namespace corvane::RunnerOffers
