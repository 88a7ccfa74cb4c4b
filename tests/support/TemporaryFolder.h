#pragma once

#include <filesystem>
#include <string>

namespace corvane::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// (permissions taken away by a test are given back first). Its own mode is 0755, so a child
// that dropped to another user can still reach what a test puts there.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder's real path (no symbolic link on the way), so tests can compare paths exactly.
    const std::filesystem::path& path() const { return path_; }

    // Builders; relative paths lie below the folder and missing parents are made.
    std::filesystem::path makeFolder(const std::string& relative) const;
    std::filesystem::path writeFile(const std::string& relative, const std::string& contents = {}) const;
    std::filesystem::path makeLink(const std::string& relative, const std::string& target) const;

private:
    std::filesystem::path path_;
};

} // namespace corvane::testing
