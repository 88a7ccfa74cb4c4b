/*
 * Sums up the runner snapshots for the menu-bar icon in one constructor, ranking each by the time
 * and threshold passed in.
 */
#include "state/MenuBarStatus.h"

#include <algorithm>

namespace corvane {

namespace {
// Ranks 0 to 3: dropped by GitHub, crash looping, stuck, discovery issue.
constexpr int worstRankNeedingAttention = 3;
}

MenuBarStatus::MenuBarStatus(std::span<const RunnerSnapshot> runners, Date now, double stuckThresholdHours)
    : busyCount(static_cast<int>(std::ranges::count_if(
          runners, [](const RunnerSnapshot& runner) { return runner.localState.isBusy(); }))),
      needsAttention(std::ranges::any_of(runners, [&](const RunnerSnapshot& runner) {
          // A lower rank is more severe: 3 still asks for attention, 4 does not.
          return runner.severityRank(now, stuckThresholdHours) <= worstRankNeedingAttention;
      }))
{
}

} // namespace corvane
