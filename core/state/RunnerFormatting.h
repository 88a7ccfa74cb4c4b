#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::RunnerFormatting {

// Every size, duration and CPU text shown to the user. Pure: no clock, no locale; sizes in
// decimal units (1 MB is 1,000,000 bytes).

// "N MB" below one gigabyte (whole megabytes, never below 0), "X.Y GB" from there on.
std::string formatSize(std::int64_t bytes);
// Gigabytes with one decimal and no unit: "0.0", "12.3".
std::string formatGigabytesNumber(std::int64_t bytes);
// A clock-style timer: "0:59", "59:59", "1:00:00", "25:01:01".
std::string formatTimer(double seconds);
// One whole number with a unit: "1 min" (never less), "59 min", "23 h", "2 d".
std::string formatCompactDuration(double seconds);
// Whole percent ("13%"), or an em dash when there is no value or it is not finite.
std::string formatCPUPercent(std::optional<double> percent);

} // namespace corvane::RunnerFormatting
