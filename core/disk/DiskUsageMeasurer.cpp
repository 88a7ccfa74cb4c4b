/*
 * Sorts a runner folder's entries into sections and adds up the space of each. The top-level
 * listing is split three ways: the work folder and the diagnostics folder are opened and their
 * entries sorted one by one, while other entries are taken whole. Nothing is sized while sorting;
 * the entries gather in a tally, and one call to sizesOfItems at the end sizes them together.
 */
#include "disk/DiskUsageMeasurer.h"

#include "disk/ItemSizes.h"
#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"

namespace corvane {

namespace {

using Field = std::int64_t DiskUsageBreakdown::*;

// The items to size and the field each one's size goes to; the sizes are taken in one walk.
struct Tally {
    // The two lists run in parallel: fields[i] belongs to items[i], so they must grow together
    // through add.
    std::vector<DirectoryEntry> items;
    std::vector<Field> fields;

    void add(DirectoryEntry entry, Field field)
    {
        items.push_back(std::move(entry));
        fields.push_back(field);
    }
};

// Turns a failed listing into an empty one, so an unreadable work folder adds nothing and the
// measurement goes on.
std::vector<DirectoryEntry> listingOrEmpty(const FileSystemReader& fileReader, const std::filesystem::path& url)
{
    try {
        return fileReader.contentsOfDirectoryWithAttributes(url);
    } catch (const std::exception&) {
        return {};
    }
}

Field workFolderField(const std::string& name)
{
    using RunnerFolderLayout::WorkEntry;
    switch (RunnerFolderLayout::workEntryOf(name)) {
    case WorkEntry::checkout:
        return &DiskUsageBreakdown::checkoutsBytes;
    case WorkEntry::toolCache:
        return &DiskUsageBreakdown::toolCacheBytes;
    case WorkEntry::actions:
        return &DiskUsageBreakdown::actionsBytes;
    case WorkEntry::temp:
        return &DiskUsageBreakdown::tempBytes;
    case WorkEntry::bookkeeping:
        break;
    }
    // Bookkeeping entries end up here, so their space still shows in the total.
    return &DiskUsageBreakdown::otherBytes;
}

void addDiagnostics(RunnerFolderLayout::DiagListing diag, Tally& tally)
{
    for (std::size_t i = 0; i < diag.entries.size(); ++i) {
        // Asked before the entry is moved out on the next line, while the listing is still whole.
        bool old = diag.isOldLog(i);
        tally.add(std::move(diag.entries[i]), old ? &DiskUsageBreakdown::oldLogsBytes : &DiskUsageBreakdown::keptLogsBytes);
    }
}

} // namespace

DiskUsageBreakdown DiskUsageMeasurer::measure(const std::filesystem::path& rootURL, const std::string& workFolderName) const
{
    Tally tally;
    // A work folder that is one of the runner's own entries is measured as what it is.
    const bool cleanableWorkFolder = !RunnerFolderLayout::workFolderProblem(workFolderName);
    for (auto& entry : fileReader_.contentsOfDirectoryWithAttributes(rootURL)) {
        // Copied out now because the entry may be moved into the tally below.
        std::string name = paths::lastPathComponent(entry.url);
        if (cleanableWorkFolder && name == workFolderName) {
            for (auto& workEntry : listingOrEmpty(fileReader_, entry.url)) {
                // Worked out before the call, since the move in the argument list could otherwise
                // empty the path first.
                Field field = workFolderField(paths::lastPathComponent(workEntry.url));
                tally.add(std::move(workEntry), field);
            }
        } else if (name == RunnerFolderLayout::diagFolderName) {
            addDiagnostics(RunnerFolderLayout::readDiagFolder(fileReader_, entry.url), tally);
        } else {
            bool binaries = RunnerFolderLayout::isBinariesEntryName(name);
            tally.add(std::move(entry), binaries ? &DiskUsageBreakdown::binariesBytes : &DiskUsageBreakdown::otherBytes);
        }
    }
    // Sizes come back in the order of the items, so the index also finds the field. Several items
    // can share one: checkouts of 10 and 20 bytes give 30.
    auto sizes = sizesOfItems(fileReader_, tally.items, maxThreads_);
    DiskUsageBreakdown breakdown;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        breakdown.*tally.fields[i] += sizes[i];
    return breakdown;
}

} // namespace corvane
