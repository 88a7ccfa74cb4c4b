#pragma once

#include "layout/DiskUsageBreakdown.h"

#include <cstdint>

namespace corvane {

// A part of a runner folder that a clean may empty; the user chooses a set of them.
enum class CleanupSection {
    checkouts, // each work-folder entry whose name does not begin with "_"
    toolCache, // the contents of the work folder's "_tool"
    actionsAndTemp, // the contents of the work folder's "_actions" and "_temp"
    oldLogs, // the "_diag" logs other than the newest runner and worker logs
};

// Whether the section lies in the work folder; the old logs lie in "_diag".
inline bool isWorkFolderSection(CleanupSection section) { return section != CleanupSection::oldLogs; }

// The bytes a section holds in a measurement, as a clean would free them.
inline std::int64_t cleanupSectionBytes(const DiskUsageBreakdown& usage, CleanupSection section)
{
    switch (section) {
    case CleanupSection::checkouts:
        return usage.checkoutsBytes;
    case CleanupSection::toolCache:
        return usage.toolCacheBytes;
    case CleanupSection::actionsAndTemp:
        return usage.actionsBytes + usage.tempBytes;
    case CleanupSection::oldLogs:
        return usage.oldLogsBytes;
    }
    return 0;
}

} // namespace corvane
