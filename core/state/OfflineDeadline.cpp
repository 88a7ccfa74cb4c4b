/*
 * Measures a runner's time offline and derives the warning and the status suffix from it. Both go
 * through offlineSeconds, whose empty answer means no warning and no suffix.
 */
#include "state/OfflineDeadline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane::OfflineDeadline {

double warningAfterSeconds(bool ephemeral)
{
    return ephemeral ? 20 * secondsPerHour : 10 * secondsPerDay;
}

std::optional<double> offlineSeconds(const RunnerSnapshot& runner, Date now)
{
    if (!runner.localState.isOffline() || !runner.offlineSince)
        return std::nullopt;
    // A start later than now, as after a clock change, counts as 0 seconds.
    return std::max(0.0, secondsBetween(*runner.offlineSince, now));
}

bool isPastWarning(const RunnerSnapshot& runner, Date now)
{
    auto seconds = offlineSeconds(runner, now);
    // Exactly 10 days is not yet past the warning; it has to be exceeded.
    return seconds && *seconds > warningAfterSeconds(runner.ephemeral);
}

std::string formatOfflineDuration(double seconds)
{
    // Whole units, rounded down: a runner is never said to be offline longer than it was.
    const auto days = static_cast<std::int64_t>(std::floor(seconds / secondsPerDay));
    // 47 hours floor to one day and read "1 day"; 48 hours read "2 days".
    if (days >= 2)
        return std::to_string(days) + " days";
    if (days == 1)
        return "1 day";
    // Half an hour floors to 0 and is raised to "1 hour".
    const auto hours = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(seconds / secondsPerHour)));
    return hours == 1 ? "1 hour" : std::to_string(hours) + " hours";
}

std::string statusSuffix(const RunnerSnapshot& runner, Date now)
{
    auto seconds = offlineSeconds(runner, now);
    if (!seconds || *seconds < secondsPerDay)
        return {};
    return " · offline " + formatOfflineDuration(*seconds);
}

} // namespace corvane::OfflineDeadline
