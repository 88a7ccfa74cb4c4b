/*
 * Picks a folder's runner programs out of a process list by comparing path text. Both queries
 * build the folder's prefix once and put processes through the same test; the yes-or-no query
 * accepts listeners and workers, the id query listeners only.
 */
#include "process/RunnerProcessesInFolder.h"

#include "filesystem/Paths.h"
#include "layout/RunnerNames.h"

#include <algorithm>
#include <string>

namespace corvane {
namespace {

// Whether the process runs one of the runner's programs from inside the folder (`prefix` ends in "/").
bool runsFromInside(const std::string& prefix, const ProcessInfoSnapshot& process, bool workerToo)
{
    // An unreadable executable is listed as "" and counts as not inside.
    if (process.executablePath.empty())
        return false;
    const std::filesystem::path executable = paths::standardized(process.executablePath);
    const std::string name = paths::lastPathComponent(executable);
    // The prefix's closing slash keeps siblings out: "/r/a/" matches "/r/a/bin/x" but not
    // "/r/ab/x".
    return executable.string().starts_with(prefix)
           && (name == RunnerFolderLayout::listenerProgramName || (workerToo && name == RunnerFolderLayout::workerProgramName));
}

// Standardised like the executables, since the two are compared as text.
std::string prefixOf(const std::filesystem::path& folder)
{
    return paths::folderPrefix(paths::standardized(folder).string());
}

} // namespace

bool runnerProcessesRunIn(const std::filesystem::path& folder, const std::vector<ProcessInfoSnapshot>& processes)
{
    const std::string prefix = prefixOf(folder);
    return std::any_of(processes.begin(), processes.end(),
                       [&](const ProcessInfoSnapshot& process) { return runsFromInside(prefix, process, true); });
}

std::set<std::int32_t> runnerListenersIn(const std::filesystem::path& folder,
                                         const std::vector<ProcessInfoSnapshot>& processes)
{
    const std::string prefix = prefixOf(folder);
    // A set, so a repeated pid counts once.
    std::set<std::int32_t> listeners;
    for (const ProcessInfoSnapshot& process : processes)
        if (runsFromInside(prefix, process, false))
            listeners.insert(process.pid);
    return listeners;
}

} // namespace corvane
