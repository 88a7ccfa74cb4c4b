#pragma once

#include "common/Date.h"
#include "state/RunnerSnapshot.h"

#include <optional>
#include <string>

// How long a runner may stay offline before GitHub deletes its registration, and how long
// before that Corvane warns. GitHub removes a runner that has not connected for 14 days, an
// ephemeral one after 1 day.
namespace corvane::OfflineDeadline {

constexpr double secondsPerHour = 3600;
constexpr double secondsPerDay = 24 * secondsPerHour;

// 10 days (four before GitHub's 14); 20 hours for an ephemeral runner (four before its day).
double warningAfterSeconds(bool ephemeral);

// How long the runner has been offline, when its snapshot knows since when and it is offline.
std::optional<double> offlineSeconds(const RunnerSnapshot& runner, Date now);

// Offline for longer than the warning time.
bool isPastWarning(const RunnerSnapshot& runner, Date now);

// "5 hours" under a day (never below "1 hour"), "1 day", then "11 days".
std::string formatOfflineDuration(double seconds);

// The status line's suffix once the runner has been offline for a day: " · offline 11 days".
std::string statusSuffix(const RunnerSnapshot& runner, Date now);

} // namespace corvane::OfflineDeadline
