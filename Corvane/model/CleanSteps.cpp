/*
 * Carries out the steps of a clean: deletes one item through the remover, tells from a process
 * list which runner programs run inside a folder, and adds up and words the result. Nothing is
 * kept between calls; each function works on the context, process list or tally it is given. Both
 * process checks go through one path-and-name test, and resolvedFolder gives the link-free root
 * that test needs.
 */
#include "model/CleanSteps.h"

#include "filesystem/Paths.h"
#include "process/ProcessesInsideFolder.h"
#include "safety/CleanupCheckInput.h"
#include "services/FileRemoverError.h"
#include "state/RunnerFormatting.h"

#include <algorithm>

namespace corvane::CleanSteps {
namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    // The separator goes before every name but the first: "a" and "b" give "a, b", and an empty
    // list gives an empty text.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ", ") + names[i];
    return text;
}

// Whether the process runs one of the runner's programs from inside the folder (`prefix` ends in "/").
bool runsFromInside(const std::string& prefix, const ProcessInfoSnapshot& process, bool workerToo)
{
    // Without a path the process cannot be placed in a folder, so it counts as running elsewhere.
    if (process.executablePath.empty())
        return false;
    const std::filesystem::path executable = paths::standardized(process.executablePath);
    const std::string name = paths::lastPathComponent(executable);
    // The slash ending the prefix keeps out sibling folders: "/r/a/" does not match
    // "/r/ab/bin/Runner.Listener". The names must match exactly, case included.
    return executable.string().starts_with(prefix) && (name == "Runner.Listener" || (workerToo && name == "Runner.Worker"));
}

std::string prefixOf(const std::filesystem::path& rootURL)
{
    return paths::folderPrefix(paths::standardized(rootURL).string());
}

} // namespace

ItemOutcome cleanItem(const PopoverViewModel::CleanItemContext& context)
{
    CleanupCheckInput input{context.item,     context.runnerRoot, context.workFolderName,
                            context.identity, context.processReader->listProcesses(), context.serviceStopped};
    if (context.identity)
        input.processesInside = context.processReader->processesWorkingInside(*context.identity);
    try {
        return {context.remover->deleteCleanupItem(input, *context.fileReader), true};
    } catch (const FileRemoverError& error) {
        // Only DeleteFailed carries the bytes that went before the delete stopped; any other kind
        // counts as 0.
        const auto* failed = std::get_if<FileRemoverError::DeleteFailed>(&error.kind());
        return {failed ? failed->freedBytes : 0, false};
    } catch (const std::exception&) {
        return {}; // refused by the guard
    }
}

std::filesystem::path resolvedFolder(const FileSystemReader& fileReader, const std::filesystem::path& rootURL)
{
    return paths::standardized(fileReader.resolvingSymlinks(rootURL).value_or(rootURL));
}

bool runnerProcessesRunIn(const std::filesystem::path& rootURL, const std::vector<ProcessInfoSnapshot>& processes)
{
    const std::string prefix = prefixOf(rootURL);
    return std::any_of(processes.begin(), processes.end(),
                       [&](const ProcessInfoSnapshot& process) { return runsFromInside(prefix, process, true); });
}

std::set<std::int32_t> listenersIn(const std::filesystem::path& rootURL, const std::vector<ProcessInfoSnapshot>& processes)
{
    const std::string prefix = prefixOf(rootURL);
    std::set<std::int32_t> listeners;
    for (const ProcessInfoSnapshot& process : processes)
        if (runsFromInside(prefix, process, false))
            listeners.insert(process.pid);
    return listeners;
}

Tally& Tally::operator+=(const Tally& other)
{
    freedBytes += other.freedBytes;
    skippedItems += other.skippedItems;
    // Names are appended as they come, so a runner present in both tallies is listed twice.
    didNotStop.insert(didNotStop.end(), other.didNotStop.begin(), other.didNotStop.end());
    failedToRestart.insert(failedToRestart.end(), other.failedToRestart.begin(), other.failedToRestart.end());
    return *this;
}

PopoverViewModel::ResultBanner summary(const Tally& tally)
{
    const std::string freed = RunnerFormatting::formatSize(tally.freedBytes);
    // The order of these checks is their priority, as only one banner is shown: with one failed
    // restart and three skipped items, only the restart is mentioned.
    if (!tally.failedToRestart.empty())
        return {"Cleaned " + freed + ", but failed to restart: " + joined(tally.failedToRestart) + ".", true};
    if (!tally.didNotStop.empty())
        return {"Skipped " + joined(tally.didNotStop) + " because runner did not stop cleanly.", true};
    if (tally.skippedItems > 0)
        return {"Freed " + freed + " (" + std::to_string(tally.skippedItems) + " item(s) skipped).", false};
    return {"Freed " + freed + ".", false};
}

} // namespace corvane::CleanSteps
