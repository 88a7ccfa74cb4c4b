/*
 * Turns byte counts, seconds and CPU percentages into short display texts. Values that end as
 * whole numbers pass through clampedToInt64 first, durations directly, which drops the fraction,
 * megabytes and percentages by way of roundedToInt64. Texts with decimals or padded fields go
 * through printed instead of std::to_string.
 */
#include "state/RunnerFormatting.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace corvane::RunnerFormatting {
namespace {

constexpr double bytesPerMegabyte = 1'000'000.0;
constexpr double bytesPerGigabyte = 1'000'000'000.0;
constexpr std::int64_t secondsPerHour = 3600;
constexpr std::int64_t secondsPerDay = 86'400;

// Converting a double outside the 64-bit range is undefined, so such values are clamped and a
// value that is not a number counts as 0; the clocks and counters behind these texts never
// produce either.
std::int64_t clampedToInt64(double value)
{
    constexpr double limit = 9'223'372'036'854'775'808.0; // 2^63
    if (std::isnan(value))
        return 0;
    // The limit itself is one more than the largest 64-bit value, so it must be clamped too, while
    // -2^63 is representable and passes the next test.
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Halves away from zero, as llround rounds.
std::int64_t roundedToInt64(double value)
{
    return clampedToInt64(std::round(value));
}

template <class... Args>
std::string printed(const char* format, Args... args)
{
    char buffer[64];
    // snprintf returns the length the full text would need, not what it stored, so a new format
    // must stay under 64 characters; the present ones do even for the largest 64-bit input.
    int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

} // namespace

std::string formatSize(std::int64_t bytes)
{
    if (bytes < 1'000'000'000) {
        // The unit is chosen before rounding, so 999,500,000 bytes reads "1000 MB".
        std::int64_t megabytes = roundedToInt64(static_cast<double>(bytes) / bytesPerMegabyte);
        return std::to_string(megabytes < 1 ? 0 : megabytes) + " MB";
    }
    return printed("%.1f GB", static_cast<double>(bytes) / bytesPerGigabyte);
}

std::string formatGigabytesNumber(std::int64_t bytes)
{
    return printed("%.1f", static_cast<double>(bytes) / bytesPerGigabyte);
}

std::string formatTimer(double seconds)
{
    std::int64_t t = clampedToInt64(seconds);
    long long s = t < 0 ? 0 : t;
    long long minutes = s % secondsPerHour / 60;
    long long remainder = s % 60;
    // A negative t also lands here, with s already 0, and gives "0:00"; 3661 seconds take the long
    // form, "1:01:01".
    if (t < secondsPerHour)
        return printed("%lld:%02lld", minutes, remainder);
    return printed("%lld:%02lld:%02lld", s / secondsPerHour, minutes, remainder);
}

std::string formatCompactDuration(double seconds)
{
    std::int64_t t = clampedToInt64(seconds);
    if (t < 0)
        return "1 min";
    if (t >= secondsPerDay)
        return std::to_string(t / secondsPerDay) + " d";
    // Division cuts down: 119 seconds give "1 min" and 7199 give "1 h", while anything under 60 is
    // raised to 1.
    if (t < secondsPerHour)
        return std::to_string(t < 60 ? 1 : t / 60) + " min";
    return std::to_string(t / secondsPerHour) + " h";
}

std::string formatCPUPercent(std::optional<double> percent)
{
    if (!percent || !std::isfinite(*percent))
        return "\u2014";
    return std::to_string(roundedToInt64(*percent)) + "%";
}

} // namespace corvane::RunnerFormatting
