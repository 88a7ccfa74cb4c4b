#pragma once

#include "common/Date.h"
#include "state/LocalRunnerState.h"
#include "state/RunnerSnapshot.h"

#include <string>

namespace corvane::RunnerStatusText {

// The words that say what a runner is doing, shared by the popover and the command line so both
// say the same. Pure: `now` is passed in.

// The all-runners list's status, first matching condition wins: dropped by GitHub, crash looping,
// a discovery issue, then the local state ("Busy · 3 min", "Stopped", "Idle").
std::string allRunnersStatus(const RunnerSnapshot& runner, Date now);

// "Busy", "Stopped" or "Idle".
std::string stateWord(const LocalRunnerState& state);

// What a clean of all inactive runners does to this one, as its row says under the name.
std::string cleanInactiveHint(const RunnerSnapshot& runner);

} // namespace corvane::RunnerStatusText
