#pragma once

#include "safety/GuardVerdict.h"

namespace corvane {

// Why the removal guard refused a runner folder. The order is not the order of the checks.
enum class RemovalRefusalReason {
    notUnregisteredOnGitHub,
    serviceStillInstalled,
    processUsingFolder,
    protectedLocation,
    symlinkInPath,
    identityMismatch,
    missingDotRunner,
    processesUnknown, // the process table could not say that nothing works in the folder
};

using RemovalVerdict = GuardVerdict<RemovalRefusalReason>;

} // namespace corvane
