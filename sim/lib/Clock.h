#pragma once

#include <ctime>
#include <string>

namespace corvane::sim {

std::time_t wallClockNow();
// GitHub's timestamps: "2026-12-19T02:55:00Z".
std::string isoTimestamp(std::time_t when);
// The runner's log-name stamp: "20261219-025500-utc", which sorts in time order.
std::string diagStamp(std::time_t when);
// The runner's log-line stamp: "2026-12-19 02:55:00Z".
std::string logLineStamp(std::time_t when);

} // namespace corvane::sim
