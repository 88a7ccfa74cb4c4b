/*
 * Keeps the byte counts of one runner folder and adds them up in three nested totals, each built
 * on the one before, so a field counts once in each total that includes it.
 */
#pragma once

#include <cstdint>

namespace corvane {

// Bytes of one runner folder by section.
struct DiskUsageBreakdown {
    std::int64_t checkoutsBytes = 0;
    std::int64_t toolCacheBytes = 0;
    std::int64_t actionsBytes = 0;
    std::int64_t tempBytes = 0;
    std::int64_t oldLogsBytes = 0;
    std::int64_t keptLogsBytes = 0;
    std::int64_t binariesBytes = 0;
    std::int64_t otherBytes = 0;

    std::int64_t workCleanableBytes() const { return checkoutsBytes + toolCacheBytes + actionsBytes + tempBytes; }
    // Kept logs, binaries and other bytes stay out, as no CleanupSection covers them.
    std::int64_t totalReclaimableBytes() const { return workCleanableBytes() + oldLogsBytes; }
    std::int64_t totalBytes() const { return totalReclaimableBytes() + keptLogsBytes + binariesBytes + otherBytes; }

    bool operator==(const DiskUsageBreakdown&) const = default;
};

} // namespace corvane
