#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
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

// Sets environment variables for its lifetime and puts the old values back afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }

    void set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A home folder of its own with the freedesktop Trash under it, for moves to the Trash.
struct TemporaryHome {
    explicit TemporaryHome(std::filesystem::path folder) : path(std::move(folder))
    {
        std::filesystem::create_directories(path / ".local/share");
        environment.set("HOME", path.native());
        environment.set("XDG_DATA_HOME", (path / ".local/share").native());
    }

    std::filesystem::path path;
    std::filesystem::path trash = path / ".local/share/Trash";
    ScopedEnvironment environment;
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
