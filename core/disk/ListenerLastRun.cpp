/*
 * Takes the later of the modification times of the current runner and worker logs in the
 * diagnostics folder.
 */
#include "disk/ListenerLastRun.h"

#include "layout/RunnerFolderLayout.h"

#include <algorithm>

namespace corvane {

std::optional<Date> listenerLastRanAt(const FileSystemReader& fileReader, const std::filesystem::path& rootURL)
{
    const std::filesystem::path diag = rootURL / RunnerFolderLayout::diagFolderName;
    const RunnerFolderLayout::DiagListing listing = RunnerFolderLayout::readDiagFolder(fileReader, diag);
    std::optional<Date> latest;
    for (const auto& name : {listing.current.runner, listing.current.worker}) {
        if (!name)
            continue;
        // A log whose time cannot be read is passed over, so the other one alone can decide the
        // result.
        if (auto written = fileReader.modificationTime(diag / *name); written && (!latest || *written > *latest))
            latest = written;
    }
    return latest;
}

} // namespace corvane
