#pragma once

#include "safety/GuardVerdict.h"

namespace corvane {

// Why the cleanup guard refused an item. Refusals are counted as skipped items, never shown.
enum class CleanupRefusalReason {
    missingDotRunner,
    identityMismatch,
    outsideAllowedSection,
    symlinkInPath,
    runnerBusy,
    serviceStillRunning,
    newestDiagLog,
    processesUnknown, // the process table could not say that nothing works in the folder
};

using CleanupVerdict = GuardVerdict<CleanupRefusalReason>;

} // namespace corvane
