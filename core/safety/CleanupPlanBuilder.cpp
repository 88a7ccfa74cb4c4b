#include "safety/CleanupPlanBuilder.h"

#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "safety/GuardSupport.h"

#include <algorithm>

namespace corvane::CleanupPlanBuilder {

namespace {

using Items = std::vector<std::filesystem::path>;

void appendContents(Items& items, const std::filesystem::path& folder, const FileSystemReader& fileReader)
{
    for (auto& entry : safety::listingOrEmpty(folder, fileReader))
        items.push_back(std::move(entry));
}

// The work folder's part of the plan, entry by entry as the layout assigns them to sections: the
// contents of the folders a clean empties, checkouts as themselves, never the runner's bookkeeping.
void appendWorkFolderItems(Items& items, const std::filesystem::path& workFolder, const std::set<CleanupSection>& sections,
                           const FileSystemReader& fileReader)
{
    for (const auto& entry : safety::listingOrEmpty(workFolder, fileReader)) {
        const auto kind = RunnerFolderLayout::workEntryOf(paths::lastPathComponent(entry));
        const std::optional<CleanupSection> section = RunnerFolderLayout::sectionOf(kind);
        if (!section || !sections.count(*section))
            continue;
        if (RunnerFolderLayout::isEmptiedNotRemoved(kind))
            appendContents(items, entry, fileReader);
        else
            items.push_back(entry);
    }
}

void appendOldLogs(Items& items, const std::filesystem::path& diagFolder, const FileSystemReader& fileReader)
{
    RunnerFolderLayout::DiagListing diag = RunnerFolderLayout::readDiagFolder(fileReader, diagFolder);
    for (std::size_t i = 0; i < diag.entries.size(); ++i) {
        if (diag.isOldLog(i))
            items.push_back(std::move(diag.entries[i].url));
    }
}

} // namespace

CleanupPlan build(const std::filesystem::path& rootURL, const std::string& workFolderName,
                  const std::set<CleanupSection>& sections, const FileSystemReader& fileReader)
{
    Items items;
    // Nothing is listed for sections that were not chosen, nor in a work folder that is one of
    // the runner's own entries.
    const bool workFolderChosen = std::ranges::any_of(sections, isWorkFolderSection);
    if (workFolderChosen && !RunnerFolderLayout::workFolderProblem(workFolderName))
        appendWorkFolderItems(items, safety::appending(rootURL, workFolderName), sections, fileReader);
    if (sections.count(CleanupSection::oldLogs))
        appendOldLogs(items, safety::appending(rootURL, RunnerFolderLayout::diagFolderName), fileReader);
    return CleanupPlan{rootURL, workFolderName, std::move(items)};
}

} // namespace corvane::CleanupPlanBuilder
