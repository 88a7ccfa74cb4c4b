#pragma once

#include "layout/CleanupSection.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane::e2e {

// Every item below a folder, known by its identity: an item moved elsewhere in the tree is still
// there, an item deleted (or deleted and made again) is not. Links are listed, never followed.
class TreeInventory {
public:
    static TreeInventory of(const std::filesystem::path& folder);

    // The paths, as they were in `before`, of the items gone since.
    std::vector<std::filesystem::path> removedSince(const TreeInventory& before) const;

private:
    std::map<std::pair<dev_t, ino_t>, std::filesystem::path> items_;
};

// Whether `item` lies in a section of the runner folder that a clean may empty: a checkout or
// what the tool cache, "_actions" and "_temp" hold, inside the work folder, or a log directly in
// "_diag".
bool liesInCleanableSection(const std::filesystem::path& item, const std::filesystem::path& runnerRoot,
                            const std::string& workFolderName = "_work");

// Every section a clean may empty: a clean that leaves none out.
inline const std::set<CleanupSection> everyCleanupSection{CleanupSection::checkouts, CleanupSection::toolCache,
                                                          CleanupSection::actionsAndTemp, CleanupSection::oldLogs};

// The paths of `items` that lie neither below one of `allowed` nor are one of them.
std::vector<std::filesystem::path> outside(const std::vector<std::filesystem::path>& items,
                                           const std::vector<std::filesystem::path>& allowed);

} // namespace corvane::e2e
