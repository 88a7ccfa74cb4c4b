/*
 * Splits a time into a UTC calendar day and a time of day, and prints both in zero-padded fields.
 */
#include "TimeText.h"

#include <chrono>
#include <cstdio>

namespace corvane::ctl {

std::string rfc3339(Date date)
{
    using namespace std::chrono;
    // Floor, not a cast, which would round toward zero: half a millisecond before 1970 gives
    // 1969-12-31T23:59:59.999Z, and the time of day is never negative.
    const auto milliseconds = floor<std::chrono::milliseconds>(date);
    const auto days = floor<std::chrono::days>(milliseconds);
    const year_month_day ymd{days};
    const hh_mm_ss time{milliseconds - days};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
    return text;
}

} // namespace corvane::ctl
