/*
 * Checks that rfc3339 writes dates as UTC text with three decimals, including a leap day and a
 * time before 1970.
 */
#include "SnapshotBuilder.h"
#include "TimeText.h"

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

struct TimeCase {
    double secondsSince1970;
    const char* text;
};

TEST(TimeTextTest, WritesRfc3339InUtcWithMilliseconds)
{
    // Finer fractions are cut, not rounded: .2509 gives .250, and .9995 stays .999, which keeps
    // the last row in 2199.
    const TimeCase cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1772357400.0, "2026-03-01T09:30:00.000Z"},
        {1772357405.2509, "2026-03-01T09:30:05.250Z"},
        {951782400.0, "2000-02-29T00:00:00.000Z"},
        {-0.001, "1969-12-31T23:59:59.999Z"},
        {7258118399.9995, "2199-12-31T23:59:59.999Z"},
    };
    for (const TimeCase& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(rfc3339(dateFromSecondsSince1970(row.secondsSince1970)), row.text);
    }
}

} // namespace
} // namespace corvane::ctl
