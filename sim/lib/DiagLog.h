#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace corvane::sim {

// A runner log in "_diag": "<prefix>_<stamp>.log", named by the time it was opened so the names
// sort in the order the logs were written. A second log opened within the same second appends to
// the first, keeping that order.
class DiagLog {
public:
    DiagLog(const std::filesystem::path& diagFolder, const std::string& prefix, const std::string& component);
    ~DiagLog();
    DiagLog(const DiagLog&) = delete;
    DiagLog& operator=(const DiagLog&) = delete;

    void info(const std::string& message) { write("INFO", message); }
    void error(const std::string& message) { write("ERR ", message); }
    const std::filesystem::path& path() const { return path_; }

private:
    void write(const char* level, const std::string& message);

    std::filesystem::path path_;
    std::string component_;
    std::FILE* file_ = nullptr;
};

} // namespace corvane::sim
