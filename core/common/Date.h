#pragma once

#include <chrono>

namespace corvane {

// A point in time; the core never reads the clock, callers pass `now` in.
using Date = std::chrono::system_clock::time_point;

// Seconds between two dates, as the double the formatting and the rules use.
inline double secondsBetween(Date from, Date to)
{
    return std::chrono::duration<double>(to - from).count();
}

inline Date dateFromSecondsSince1970(double seconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace corvane
