#pragma once

#include "common/Date.h"
#include "state/RunnerSnapshot.h"

#include <string>

namespace corvane::ctl {

// The all-runners list's rules for one runner, shared by every command so the command line offers
// exactly what the list and the popover offer.

// The state in a few words, as the all-runners list shows it; the first matching condition wins.
std::string runnerStatusText(const RunnerSnapshot& runner, Date now);

// No discovery issue, not started by hand, and under a launch agent: only then may its service be
// started, stopped, restarted or the runner cleaned from here.
bool isManageable(const RunnerSnapshot& runner);
bool offersStart(const RunnerSnapshot& runner);
bool offersStopOrRestart(const RunnerSnapshot& runner);
bool offersClean(const RunnerSnapshot& runner);

} // namespace corvane::ctl
