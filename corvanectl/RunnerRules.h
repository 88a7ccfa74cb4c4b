#pragma once

#include "common/Date.h"
#include "state/RunnerSnapshot.h"

#include <optional>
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

// Why the command line refuses an action the list or the popover would not offer for the runner,
// as one sentence naming the runner and its status; none when the action is offered. `dropped`:
// the runner is among those the popover lists as not registered on GitHub.
std::optional<std::string> startRefusal(const RunnerSnapshot& runner, Date now);
// Stop and restart of a busy runner also need `force`, the popover's "I understand" checkbox.
std::optional<std::string> stopOrRestartRefusal(const RunnerSnapshot& runner, const std::string& actionWord,
                                                bool force, Date now);
std::optional<std::string> cleanRefusal(const RunnerSnapshot& runner, Date now);
std::optional<std::string> removeRefusal(const RunnerSnapshot& runner, bool dropped, Date now);
std::optional<std::string> reinstateRefusal(const RunnerSnapshot& runner, bool dropped, Date now);

} // namespace corvane::ctl
