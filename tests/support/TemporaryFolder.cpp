/*
 * Makes a uniquely named folder with mkdtemp and keeps its canonical path, to which the builders
 * join their relative paths. Each builder creates the missing parents first and returns the full
 * path. The destructor walks the tree to restore the owner's access and then deletes it, ignoring
 * filesystem errors.
 */
#include "TemporaryFolder.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

namespace corvane::testing {

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").native();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(buffer.data());
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the symlink test the mode change would reach a
        // link's target, perhaps outside this folder. Access is added before increment() steps
        // into the directory, which a mode without read or search would stop.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::makeFolder(const std::string& relative) const
{
    auto folder = path_ / relative;
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path TemporaryFolder::writeFile(const std::string& relative, const std::string& contents) const
{
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
    return file;
}

std::filesystem::path TemporaryFolder::makeLink(const std::string& relative, const std::string& target) const
{
    auto link = path_ / relative;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
    return link;
}

} // namespace corvane::testing
