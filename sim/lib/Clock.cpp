/*
 * Turns times into UTC text, each stamp through formatUtc, so the host's time zone has no effect.
 */
#include "Clock.h"

namespace corvane::sim {

namespace {

std::string formatUtc(std::time_t when, const char* format)
{
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[64];
    // strftime returns 0 when the text does not fit, which gives an empty string; the longest
    // stamps here take 20 characters.
    size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

} // namespace

std::time_t wallClockNow()
{
    return std::time(nullptr);
}

std::string isoTimestamp(std::time_t when)
{
    return formatUtc(when, "%Y-%m-%dT%H:%M:%SZ");
}

std::string diagStamp(std::time_t when)
{
    return formatUtc(when, "%Y%m%d-%H%M%S-utc");
}

std::string logLineStamp(std::time_t when)
{
    return formatUtc(when, "%Y-%m-%d %H:%M:%SZ");
}

} // namespace corvane::sim
