#pragma once

namespace corvane {

// A part of a runner folder that a clean may empty; the user chooses a set of them.
enum class CleanupSection {
    checkouts, // each work-folder entry whose name does not begin with "_"
    toolCache, // the contents of the work folder's "_tool"
    actionsAndTemp, // the contents of the work folder's "_actions" and "_temp"
    oldLogs, // the "_diag" logs other than the newest runner and worker logs
};

} // namespace corvane
