#pragma once

#include "layout/CleanupSection.h"
#include "state/RunnerSnapshot.h"

#include <cstdint>
#include <set>

namespace corvane::RunnerCleanBytes {

// What the clean screens count for a runner, from its last measurement; a runner never measured
// counts 0 everywhere.

// The bytes one section holds.
std::int64_t sectionBytes(const RunnerSnapshot& runner, CleanupSection section);
// What a clean of these sections frees.
std::int64_t freedBytes(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections);
// Checkouts, tool cache, actions and temp files, and the old logs when they are included: what a
// clean of all inactive runners frees from this one.
std::int64_t inactiveCleanBytes(const RunnerSnapshot& runner, bool includeOldLogs);

} // namespace corvane::RunnerCleanBytes
