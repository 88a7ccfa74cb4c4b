#pragma once

#include "common/Date.h"
#include "state/RunnerSnapshot.h"

#include <span>

namespace corvane {

// What the menu-bar icon shows: the number of jobs running and whether something needs the user.
struct MenuBarStatus {
    int busyCount = 0;
    bool needsAttention = false;

    MenuBarStatus() = default;
    MenuBarStatus(int busyCount_, bool needsAttention_) : busyCount(busyCount_), needsAttention(needsAttention_) {}
    // Attention: some runner was dropped by GitHub, is crash looping, stuck, or has a discovery issue.
    MenuBarStatus(std::span<const RunnerSnapshot> runners, Date now, double stuckThresholdHours);

    bool operator==(const MenuBarStatus&) const = default;
};

} // namespace corvane
