#pragma once

#include "common/Date.h"
#include "state/RunnerSnapshot.h"

#include <optional>
#include <string>

namespace corvane::ctl {

// The command line's refusals of what the all-runners list and the popover would not offer
// (RunnerOffers decides what they offer).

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
