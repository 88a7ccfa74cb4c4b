#pragma once

#include "common/Date.h"
#include "disk/DiskUsageCacheFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The disk-usage cache file that the application and corvanectl share, so a folder is walked once
// per freshness period however many runs look at it. Holds no state of its own: every call reads
// or replaces the file, so it serves any thread and other processes writing at the same time.
class DiskUsageCacheStore {
public:
    explicit DiskUsageCacheStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    // The file's records; none when it is missing, unreadable or not a valid cache.
    std::vector<DiskUsageRecord> load() const;

    // Replaces the file, readable by the user only, with its valid records merged with `measured`
    // (which take the place of the same runners' records). A file that was not a valid cache is
    // replaced with `measured` alone. The error text when the file could not be written.
    std::optional<std::string> record(const std::vector<DiskUsageRecord>& measured, Date now) const;

private:
    std::filesystem::path file_;
};

} // namespace corvane
