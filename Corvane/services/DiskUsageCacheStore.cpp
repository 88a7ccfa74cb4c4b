/*
 * Reads the cache file and rewrites it whole: record() loads the records on disk, merges the new
 * ones in and passes the encoded text to replaceFileContents. Since load() turns every failure
 * into an empty list, a bad file never stops a write.
 */
#include "services/DiskUsageCacheStore.h"

#include "filesystem/SystemFileSystemReader.h"
#include "services/AtomicFile.h"

#include <system_error>

namespace corvane {

std::vector<DiskUsageRecord> DiskUsageCacheStore::load() const
{
    // Read as a runner's own files are: a FIFO or a device put at the path neither blocks nor
    // fills the memory.
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = SystemFileSystemReader().readDataUpTo(file_, DiskUsageCacheFile::maximumFileBytes);
    } catch (...) {
        return {};
    }
    if (!bytes)
        return {};
    auto records = DiskUsageCacheFile::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return records ? std::move(*records) : std::vector<DiskUsageRecord>();
}

std::optional<std::string> DiskUsageCacheStore::record(const std::vector<DiskUsageRecord>& measured, Date now) const
{
    std::error_code error;
    const std::filesystem::path folder = file_.parent_path();
    // True only when a folder was made, so an existing one keeps its mode. On failure the
    // permissions call is skipped and its error code survives for the check below.
    if (std::filesystem::create_directories(folder, error))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error)
        return error.message();
    const std::string contents = DiskUsageCacheFile::encode(DiskUsageCacheFile::merged(load(), measured, now));
    return replaceFileContents(file_.string(), contents, FileAccess::ownerOnly);
}

} // namespace corvane
