/*
 * Reads the sizes the clean screens show from a runner's last disk measurement, without touching
 * the disk.
 */
#include "state/RunnerCleanBytes.h"

namespace corvane::RunnerCleanBytes {

std::int64_t sectionBytes(const RunnerSnapshot& runner, CleanupSection section)
{
    return runner.diskUsage ? cleanupSectionBytes(*runner.diskUsage, section) : 0;
}

std::int64_t freedBytes(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections)
{
    std::int64_t total = 0;
    // The set holds a section once, so nothing is counted twice; an empty set frees 0.
    for (CleanupSection section : sections)
        total += sectionBytes(runner, section);
    return total;
}

std::int64_t inactiveCleanBytes(const RunnerSnapshot& runner, bool includeOldLogs)
{
    if (!runner.diskUsage)
        return 0;
    return runner.diskUsage->workCleanableBytes() + (includeOldLogs ? runner.diskUsage->oldLogsBytes : 0);
}

} // namespace corvane::RunnerCleanBytes
