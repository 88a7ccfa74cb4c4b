/*
 * Gives the tests a fixed moment, times counted back from it and the shared snapshot builders
 * under this namespace.
 */
#pragma once

#include "RunnerSnapshotBuilder.h"
#include "StatusView.h"
#include "state/RunnerSnapshot.h"

#include <chrono>
#include <string>

namespace corvane::ctl::test {

// A fixed moment the tests measure against: 2026-03-01T09:30:00.000Z.
inline Date testNow()
{
    return dateFromSecondsSince1970(1772357400.0);
}

inline Date minutesBefore(Date date, double minutes)
{
    // The product is in seconds, so 2.5 minutes go back 150.
    return date - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(minutes * 60));
}

using corvane::testing::managedRunner;
using corvane::testing::usage;

} // namespace corvane::ctl::test
