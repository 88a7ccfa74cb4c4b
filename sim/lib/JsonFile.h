#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace corvane::sim {

// Whole-file reads and atomic writes (a temporary file renamed over the target), so a reader
// never sees half a file.
std::string readTextFile(const std::filesystem::path& file);
void writeFileAtomically(const std::filesystem::path& file, const std::string& contents, int mode = 0644);

nlohmann::json readJsonFile(const std::filesystem::path& file);
void writeJsonFile(const std::filesystem::path& file, const nlohmann::json& value, int mode = 0644);

// An flock(2) held for the object's lifetime on a lock file (created when missing).
class FileLock {
public:
    enum class Kind { shared, exclusive };
    FileLock(const std::filesystem::path& lockFile, Kind kind);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace corvane::sim
