/*
 * Deletes one item of a runner folder through the remover and turns the result, a thrown failure
 * included, into freed bytes and a deleted flag. Tallies can be added to each other, and the final
 * one becomes a single banner sentence. Nothing is kept between calls: each function works only on
 * what it is handed.
 */
#include "model/flows/CleanSteps.h"

#include "filesystem/FileSystemReader.h"
#include "process/ProcessInfoSnapshot.h"
#include "safety/CleanupCheckInput.h"
#include "services/FileRemoverError.h"
#include "services/FileRemoving.h"
#include "state/RunnerFormatting.h"

namespace corvane::flows {
namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ", ") + names[i];
    return text;
}

} // namespace

CleanItemOutcome cleanItem(const CleanItem& item)
{
    // The runner's service was stopped, or found not running, before any item is cleaned.
    const bool serviceStopped = true;
    CleanupCheckInput input{item.item,     item.runnerRoot, item.workFolderName,
                            item.identity, item.processReader->listProcesses(), serviceStopped};
    // The lookup needs a folder identity; without one, processesInside keeps its default.
    if (item.identity)
        input.processesInside = item.processReader->processesWorkingInside(*item.identity);
    try {
        return {item.remover->deleteCleanupItem(input, *item.fileReader), true};
    } catch (const FileRemoverError& error) {
        // Only DeleteFailed is read for a byte count: 300 bytes gone before the failure give {300,
        // false}, while another kind gives {0, false}.
        const auto* failed = std::get_if<FileRemoverError::DeleteFailed>(&error.kind());
        return {failed ? failed->freedBytes : 0, false};
    } catch (const std::exception&) {
        return {}; // refused by the guard
    }
}

CleanTally& CleanTally::operator+=(const CleanTally& other)
{
    freedBytes += other.freedBytes;
    skippedItems += other.skippedItems;
    // Names are appended as they come, so a runner named in both tallies is listed twice.
    didNotStop.insert(didNotStop.end(), other.didNotStop.begin(), other.didNotStop.end());
    failedToRestart.insert(failedToRestart.end(), other.failedToRestart.begin(), other.failedToRestart.end());
    return *this;
}

coordinator::ResultBanner cleanBanner(const CleanTally& tally)
{
    const std::string freed = RunnerFormatting::formatSize(tally.freedBytes);
    // The first matching case wins, so a failed restart hides the runners that did not stop and
    // the skipped count. The skipped count shows only when both lists are empty.
    if (!tally.failedToRestart.empty())
        return {"Cleaned " + freed + ", but failed to restart: " + joined(tally.failedToRestart) + ".", true};
    if (!tally.didNotStop.empty())
        return {"Skipped " + joined(tally.didNotStop) + " because runner did not stop cleanly.", true};
    if (tally.skippedItems > 0)
        return {"Freed " + freed + " (" + std::to_string(tally.skippedItems) + " item(s) skipped).", false};
    return {"Freed " + freed + ".", false};
}

} // namespace corvane::flows
