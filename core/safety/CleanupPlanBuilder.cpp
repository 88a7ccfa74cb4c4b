#include "safety/CleanupPlanBuilder.h"

#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "safety/GuardSupport.h"

namespace corvane::CleanupPlanBuilder {

namespace {

using Items = std::vector<std::filesystem::path>;

void appendContents(Items& items, const std::filesystem::path& folder, const FileSystemReader& fileReader)
{
    for (auto& entry : safety::listingOrEmpty(folder, fileReader))
        items.push_back(std::move(entry));
}

// The work folder's part of the plan: the contents of "_tool", "_actions" and "_temp" where those
// folders occur in the listing, checkouts as themselves; other "_" entries are runner bookkeeping.
void appendWorkFolderItems(Items& items, const std::filesystem::path& workFolder, const std::set<CleanupSection>& sections,
                           const FileSystemReader& fileReader)
{
    for (const auto& entry : safety::listingOrEmpty(workFolder, fileReader)) {
        std::string name = paths::lastPathComponent(entry);
        if (name == "_tool") {
            if (sections.count(CleanupSection::toolCache))
                appendContents(items, entry, fileReader);
        } else if (name == "_actions" || name == "_temp") {
            if (sections.count(CleanupSection::actionsAndTemp))
                appendContents(items, entry, fileReader);
        } else if (!name.starts_with("_") && sections.count(CleanupSection::checkouts)) {
            items.push_back(entry);
        }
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
    const bool workFolderChosen = sections.count(CleanupSection::checkouts) || sections.count(CleanupSection::toolCache)
        || sections.count(CleanupSection::actionsAndTemp);
    if (workFolderChosen && !RunnerFolderLayout::workFolderProblem(workFolderName))
        appendWorkFolderItems(items, safety::appending(rootURL, workFolderName), sections, fileReader);
    if (sections.count(CleanupSection::oldLogs))
        appendOldLogs(items, safety::appending(rootURL, "_diag"), fileReader);
    return CleanupPlan{rootURL, workFolderName, std::move(items)};
}

} // namespace corvane::CleanupPlanBuilder
