/*
 * Records which files exist in a tree and works out what a later look no longer finds. Items are
 * keyed by device and inode, so two inventories are compared by identity and the path only serves
 * the report. The other functions judge paths by their text alone, without touching the disk.
 */
#include "TreeInventory.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace corvane::e2e {
namespace {

bool isAtOrBelow(const fs::path& item, const fs::path& folder)
{
    const std::string path = item.string();
    const std::string prefix = folder.string();
    // The added slash keeps "/a/bc" from counting as below "/a/b".
    return path == prefix || path.starts_with(prefix + "/");
}

} // namespace

TreeInventory TreeInventory::of(const fs::path& folder)
{
    TreeInventory inventory;
    std::error_code error;
    // Errors go into `error` instead of being thrown. A folder that cannot be opened gives an
    // empty inventory.
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) == 0)
            inventory.items_[{status.st_dev, status.st_ino}] = it->path();
    }
    return inventory;
}

std::vector<fs::path> TreeInventory::removedSince(const TreeInventory& before) const
{
    std::vector<fs::path> removed;
    for (const auto& [identity, path] : before.items_)
        if (!items_.count(identity))
            removed.push_back(path);
    std::sort(removed.begin(), removed.end());
    return removed;
}

bool liesInCleanableSection(const fs::path& item, const fs::path& runnerRoot, const std::string& workFolderName)
{
    const fs::path relative = item.lexically_relative(runnerRoot);
    std::vector<std::string> parts;
    for (const fs::path& part : relative)
        parts.push_back(part.string());
    // The runner folder itself and a bare "_diag" or work folder have fewer than two parts and
    // never count.
    if (parts.size() < 2 || parts.front() == "..")
        return false;
    if (parts[0] == "_diag")
        return parts.size() == 2 && item.extension() == ".log";
    if (parts[0] != workFolderName)
        return false;
    if (parts[1] == "_tool" || parts[1] == "_actions" || parts[1] == "_temp")
        return parts.size() >= 3;
    // With the default work folder, "_work/app" is a checkout, while "_work/_other" is not.
    return !parts[1].starts_with("_");
}

std::vector<fs::path> outside(const std::vector<fs::path>& items, const std::vector<fs::path>& allowed)
{
    std::vector<fs::path> left;
    for (const fs::path& item : items)
        if (std::none_of(allowed.begin(), allowed.end(), [&](const fs::path& folder) { return isAtOrBelow(item, folder); }))
            left.push_back(item);
    return left;
}

} // namespace corvane::e2e
