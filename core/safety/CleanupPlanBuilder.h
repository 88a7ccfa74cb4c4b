#pragma once

#include "filesystem/FileSystemReader.h"
#include "layout/CleanupSection.h"
#include "safety/CleanupPlan.h"

#include <filesystem>
#include <set>
#include <string>

namespace corvane::CleanupPlanBuilder {

// Turns the chosen sections into the concrete items of one runner folder. Never fails: a folder
// that cannot be listed contributes no items. Reads only directory listings.
CleanupPlan build(const std::filesystem::path& rootURL, const std::string& workFolderName,
                  const std::set<CleanupSection>& sections, const FileSystemReader& fileReader);

} // namespace corvane::CleanupPlanBuilder
