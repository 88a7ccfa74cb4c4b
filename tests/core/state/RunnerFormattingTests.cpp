/*
 * Pins the short texts for sizes, durations and CPU load, mostly at the values where the text
 * changes. The formatters differ in how they round: sizes and percentages go to the nearest value,
 * while timers and compact durations cut off the remainder. The last test covers NaN, infinities
 * and numbers too large for a 64-bit integer.
 */
#include "state/RunnerFormatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

namespace fmt = RunnerFormatting;

// Megabytes round half up, so 499,999 bytes give 0 MB and 500,000 give 1 MB. The unit is chosen
// from the bytes before rounding, which is why 999,500,000 reads 1000 MB and not 1.0 GB. Negative
// counts show as zero, down to the smallest 64-bit value.
TEST(RunnerFormatting, FormatSize)
{
    struct Row { std::int64_t bytes; const char* expected; };
    for (const Row& row : std::initializer_list<Row>{
             {0, "0 MB"},
             {400'000, "0 MB"},
             {499'999, "0 MB"},
             {500'000, "1 MB"},
             {1'499'999, "1 MB"},
             {1'500'000, "2 MB"},
             {-5'000'000, "0 MB"},
             {std::numeric_limits<std::int64_t>::min(), "0 MB"},
             {999'499'999, "999 MB"},
             {999'500'000, "1000 MB"},
             {999'999'999, "1000 MB"},
             {1'000'000'000, "1.0 GB"},
             {1'049'999'999, "1.0 GB"},
             {12'345'678'901, "12.3 GB"},
             {1'234'000'000'000, "1234.0 GB"},
         }) {
        EXPECT_EQ(fmt::formatSize(row.bytes), row.expected) << row.bytes;
    }
}

// Gives the figure without its unit and stays in gigabytes for small values: 40 MB is 0.04 and
// reads 0.0, while 960 MB is 0.96 and reads 1.0.
TEST(RunnerFormatting, FormatGigabytesNumber)
{
    struct Row { std::int64_t bytes; const char* expected; };
    for (const Row& row : std::initializer_list<Row>{
             {0, "0.0"},
             {1, "0.0"},
             {40'000'000, "0.0"},
             {960'000'000, "1.0"},
             {1'000'000'000, "1.0"},
             {12'345'678'901, "12.3"},
         }) {
        EXPECT_EQ(fmt::formatGigabytesNumber(row.bytes), row.expected) << row.bytes;
    }
}

// Fractions are dropped, so 3599.99 seconds still read 59:59. Hours appear from 3600 on and do not
// roll over into days: 90,061 seconds are 25:01:01. Negative times read 0:00.
TEST(RunnerFormatting, FormatTimer)
{
    struct Row { double seconds; const char* expected; };
    for (const Row& row : std::initializer_list<Row>{
             {0, "0:00"},
             {0.999, "0:00"},
             {59.9, "0:59"},
             {61, "1:01"},
             {600, "10:00"},
             {3599, "59:59"},
             {3599.99, "59:59"},
             {3600, "1:00:00"},
             {3661, "1:01:01"},
             {90'061, "25:01:01"},
             {360'000, "100:00:00"},
             {-0.5, "0:00"},
             {-1, "0:00"},
             {-90'061, "0:00"},
         }) {
        EXPECT_EQ(fmt::formatTimer(row.seconds), row.expected) << row.seconds;
    }
}

// Shows only the largest whole unit and never less than one minute. For example, 200,000 seconds
// are 2.3 days and read 2 d.
TEST(RunnerFormatting, FormatCompactDuration)
{
    struct Row { double seconds; const char* expected; };
    for (const Row& row : std::initializer_list<Row>{
             {-30, "1 min"},
             {-0.5, "1 min"},
             {0, "1 min"},
             {59, "1 min"},
             {60, "1 min"},
             {119, "1 min"},
             {120, "2 min"},
             {3599, "59 min"},
             {3599.9, "59 min"},
             {3600, "1 h"},
             {7199, "1 h"},
             {86'399, "23 h"},
             {86'400, "1 d"},
             {200'000, "2 d"},
         }) {
        EXPECT_EQ(fmt::formatCompactDuration(row.seconds), row.expected) << row.seconds;
    }
}

// Halves round away from zero, so 12.5 gives 13% and -0.5 gives -1%, but -0.4 must not read -0%.
// Values above 100 are kept, and a missing value gives a dash.
TEST(RunnerFormatting, FormatCPUPercent)
{
    struct Row { std::optional<double> percent; const char* expected; };
    for (const Row& row : std::initializer_list<Row>{
             {std::nullopt, "\u2014"},
             {0, "0%"},
             {0.4, "0%"},
             {0.5, "1%"},
             {12.5, "13%"},
             {99.49, "99%"},
             {250.2, "250%"},
             {-0.4, "0%"},
             {-0.5, "-1%"},
             {-0.6, "-1%"},
         }) {
        // The -999 only marks a missing value in the failure message.
        EXPECT_EQ(fmt::formatCPUPercent(row.percent), row.expected) << row.percent.value_or(-999);
    }
}

// Not produced by the clocks and counters, but they must give a defined text rather than undefined behaviour.
TEST(RunnerFormatting, ValuesOutsideTheDomainGiveDefinedTexts)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fmt::formatCPUPercent(nan), "\u2014");
    EXPECT_EQ(fmt::formatCPUPercent(infinity), "\u2014");
    // Finite but too large, so it is held at the largest 64-bit integer; an infinite load gives
    // the dash instead.
    EXPECT_EQ(fmt::formatCPUPercent(1e300), "9223372036854775807%");
    EXPECT_EQ(fmt::formatTimer(nan), "0:00");
    EXPECT_EQ(fmt::formatTimer(-infinity), "0:00");
    // The largest 64-bit count of seconds, 9,223,372,036,854,775,807, divided by 3600 gives these
    // hours with 1807 seconds left, which are 30:07.
    EXPECT_EQ(fmt::formatTimer(infinity), "2562047788015215:30:07");
    EXPECT_EQ(fmt::formatCompactDuration(nan), "1 min");
    // The same limit divided by 86,400, with the remainder dropped.
    EXPECT_EQ(fmt::formatCompactDuration(infinity), "106751991167300 d");
}

} // namespace
} // namespace corvane
