#pragma once

#include "layout/CleanupSection.h"
#include "state/PlatformTexts.h"
#include "state/RunnerSnapshot.h"

#include <set>
#include <string>
#include <vector>

namespace corvane::ctl {

// What each confirmation screen shows, as text, so the command line asks after showing the same
// facts and warnings the popover shows before its Confirm.

// The one-runner clean screen: the runner, what the chosen sections free, and each section.
std::string cleanOneRunnerScreen(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections);

// The clean-inactive screen: every listed runner, ticked when selected, and the old-logs option.
std::string cleanInactiveScreen(const std::vector<RunnerSnapshot>& runners, const std::set<std::string>& selectedIDs,
                                bool includeOldLogs);

// The service-action screen; the busy-job warning appears when `warnsOfBusyJob`, with the
// acknowledgement ticked when `acknowledged`.
std::string serviceActionScreen(const RunnerSnapshot& runner, const std::string& actionWord, bool warnsOfBusyJob,
                                bool acknowledged);

// `texts` names the computer ("this Mac").
std::string removeScreen(const RunnerSnapshot& runner, const PlatformTexts& texts = PlatformTexts());

std::string reinstateScreen(const RunnerSnapshot& runner, const std::string& labelsText);

} // namespace corvane::ctl
