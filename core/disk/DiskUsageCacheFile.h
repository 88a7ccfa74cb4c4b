#pragma once

#include "common/Date.h"
#include "filesystem/FileIdentity.h"
#include "layout/DiskUsageBreakdown.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One measurement of a runner folder, as the application and corvanectl share it between runs:
// which folder (its id, path, work folder and identity) and when it was measured.
struct DiskUsageRecord {
    std::string runnerID;
    std::filesystem::path rootPath;
    std::string workFolderName; // the measurement sorts the folder's entries by it
    FileIdentity identity;
    Date measuredAt;
    DiskUsageBreakdown usage;

    bool operator==(const DiskUsageRecord&) const = default;
};

// The shared disk-usage cache file: a small JSON document naming its format and version, with one
// record per runner folder. Pure: the caller reads and writes the file.
namespace DiskUsageCacheFile {

inline constexpr const char* formatName = "corvane.diskUsageCache";
// Raised whenever what a measurement counts where changes, so figures measured by other rules
// are never reused.
inline constexpr int formatVersion = 2;
// A measurement is reused for this long after it was taken, the same freshness the refresh cycle
// gives its own.
inline constexpr double freshSeconds = 600;
// Far above what any machine's runners need; a larger file is not ours and is not parsed.
inline constexpr std::size_t maximumFileBytes = 1 << 20;

std::string encode(const std::vector<DiskUsageRecord>& records);

// The records of a file in this format and version. Anything else — not JSON, another format, a
// later version, one malformed record, a file over the size limit — gives none: the file is not
// trusted at all, and the next write replaces it.
std::optional<std::vector<DiskUsageRecord>> decode(std::string_view text);

// The record that may stand for the runner at `rootPath` with `workFolderName` and `identity` at
// `now`: the same id, path, work folder and identity, measured less than `freshSeconds` before
// `now` and not after it.
std::optional<DiskUsageRecord> reusable(const std::vector<DiskUsageRecord>& records, const std::string& runnerID,
                                        const std::filesystem::path& rootPath, const std::string& workFolderName,
                                        const FileIdentity& identity, Date now);

// A record dated this little after `now` is another run's that started a moment later; one dated
// further ahead came from a clock that was wrong and would win every merge, so it is dropped.
inline constexpr double aheadToleranceSeconds = 5;

// The newest record of each runner from `existing` and `measured` (`measured` on a tie), so a run
// that took long to measure never puts its older figure over one another run wrote meanwhile;
// only records measured less than `freshSeconds` before `now`, or at most `aheadToleranceSeconds`
// after it, are kept, so the file never grows with folders long gone.
std::vector<DiskUsageRecord> merged(const std::vector<DiskUsageRecord>& existing,
                                    const std::vector<DiskUsageRecord>& measured, Date now);

} // namespace DiskUsageCacheFile

} // namespace corvane
