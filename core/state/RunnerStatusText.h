#pragma once

#include "common/Date.h"
#include "process/LocalRunnerState.h"
#include "state/RunnerSnapshot.h"

#include <optional>
#include <string>

namespace corvane::RunnerStatusText {

// The words that say what a runner is doing, shared by the popover and the command line so both
// say the same. Pure: `now` is passed in.

// The all-runners list's status, first matching condition wins: dropped by GitHub, crash looping,
// a discovery issue, then the local state ("Busy · 3 min", "Stopped", "Idle"). Given the stuck
// threshold, a job running past it says so: "Busy · 3 h · stuck"; a runner offline for a day or
// more says how long ("Stopped · offline 11 days").
std::string allRunnersStatus(const RunnerSnapshot& runner, Date now, std::optional<double> stuckThresholdHours = {});

// How the popover names the list of every runner: "All 3 runners", but "1 runner" for one.
std::string allRunnersTitle(std::size_t count);

// "Busy", "Stopped" or "Idle".
std::string stateWord(const LocalRunnerState& state);

// What a clean of all inactive runners does to this one, as its row says under the name.
std::string cleanInactiveHint(const RunnerSnapshot& runner);

// "1 job running", "N jobs running", or "No jobs running".
std::string busyTitle(std::size_t count);
// What the busy runners use together: "12% CPU · 350 MB".
std::string busyTotals(std::optional<double> cpuPercent, std::uint64_t memoryBytes);
// A busy runner's second line: the job title, else the repository, else "Running job".
std::string busyDetail(const RunnerSnapshot& runner);
// A busy runner's timer: the time since the job started, never below zero.
std::string busyElapsed(const RunnerSnapshot& runner, Date now);

// How old the runner's disk usage is: "measured just now" under a minute, else "measured 4 min
// ago" (whole minutes, hours or days, rounded down); none when it has no measurement.
std::optional<std::string> diskMeasuredText(const RunnerSnapshot& runner, Date now);

} // namespace corvane::RunnerStatusText
