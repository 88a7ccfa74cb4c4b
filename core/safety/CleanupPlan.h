#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// What a clean of one runner folder would delete, in the order of deletion. It only proposes:
// every item is checked again by the cleanup guard right before it is deleted.
struct CleanupPlan {
    std::filesystem::path rootURL;
    std::string workFolderName;
    std::vector<std::filesystem::path> itemsToDelete;

    bool operator==(const CleanupPlan&) const = default;
};

} // namespace corvane
