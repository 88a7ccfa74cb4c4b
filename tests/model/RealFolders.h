#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace corvane::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// (links inside are removed as links).
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").native();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content = "x")
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// Files (and, for names ending in "/", empty folders) below `folder`.
inline void layOut(const std::filesystem::path& folder, const std::vector<std::string>& relativePaths)
{
    for (const auto& relative : relativePaths) {
        if (relative.ends_with("/"))
            std::filesystem::create_directories(folder / relative);
        else
            writeFile(folder / relative, relative);
    }
}

// Every entry below `folder`, relative and sorted; links are listed, never followed.
inline std::vector<std::string> treeOf(const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(std::filesystem::relative(it->path(), folder).native());
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace corvane::testing
