#include "disk/DiskUsageMeasurer.h"

#include "disk/ItemSizes.h"
#include "filesystem/Paths.h"

#include <optional>

namespace corvane {

namespace {

using Field = std::int64_t DiskUsageBreakdown::*;

// The items to size and the field each one's size goes to; the sizes are taken in one walk.
struct Tally {
    std::vector<DirectoryEntry> items;
    std::vector<Field> fields;

    void add(DirectoryEntry entry, Field field)
    {
        items.push_back(std::move(entry));
        fields.push_back(field);
    }
};

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The runner's program and the tools it ships with, and their versioned copies.
bool isBinariesEntryName(const std::string& name)
{
    return name == "bin" || name == "externals" || startsWith(name, "bin.") || startsWith(name, "externals.");
}

std::vector<DirectoryEntry> listingOrEmpty(const FileSystemReader& fileReader, const std::filesystem::path& url)
{
    try {
        return fileReader.contentsOfDirectoryWithAttributes(url);
    } catch (const std::exception&) {
        return {};
    }
}

Field workFolderField(const std::string& name)
{
    if (name == "_tool")
        return &DiskUsageBreakdown::toolCacheBytes;
    if (name == "_actions")
        return &DiskUsageBreakdown::actionsBytes;
    if (name == "_temp")
        return &DiskUsageBreakdown::tempBytes;
    if (startsWith(name, "_"))
        return &DiskUsageBreakdown::otherBytes;
    return &DiskUsageBreakdown::checkoutsBytes;
}

// The greatest name among the "_diag" logs that begin with `prefix`.
std::optional<std::string> newestLog(const std::vector<DirectoryEntry>& entries, std::string_view prefix)
{
    std::optional<std::string> newest;
    for (const auto& entry : entries) {
        std::string name = paths::lastPathComponent(entry.url);
        if (paths::pathExtension(entry.url) == "log" && startsWith(name, prefix) && (!newest || name > *newest))
            newest = name;
    }
    return newest;
}

void addDiagnostics(std::vector<DirectoryEntry> entries, Tally& tally)
{
    auto newestRunner = newestLog(entries, "Runner_");
    auto newestWorker = newestLog(entries, "Worker_");
    for (auto& entry : entries) {
        std::string name = paths::lastPathComponent(entry.url);
        bool kept = name == newestRunner || name == newestWorker || paths::pathExtension(entry.url) != "log";
        tally.add(std::move(entry), kept ? &DiskUsageBreakdown::keptLogsBytes : &DiskUsageBreakdown::oldLogsBytes);
    }
}

} // namespace

DiskUsageBreakdown DiskUsageMeasurer::measure(const std::filesystem::path& rootURL, const std::string& workFolderName) const
{
    Tally tally;
    for (auto& entry : fileReader_.contentsOfDirectoryWithAttributes(rootURL)) {
        std::string name = paths::lastPathComponent(entry.url);
        if (name == workFolderName) {
            for (auto& workEntry : listingOrEmpty(fileReader_, entry.url)) {
                Field field = workFolderField(paths::lastPathComponent(workEntry.url));
                tally.add(std::move(workEntry), field);
            }
        } else if (name == "_diag") {
            addDiagnostics(listingOrEmpty(fileReader_, entry.url), tally);
        } else {
            tally.add(std::move(entry), isBinariesEntryName(name) ? &DiskUsageBreakdown::binariesBytes : &DiskUsageBreakdown::otherBytes);
        }
    }
    auto sizes = sizesOfItems(fileReader_, tally.items, maxThreads_);
    DiskUsageBreakdown breakdown;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        breakdown.*tally.fields[i] += sizes[i];
    return breakdown;
}

} // namespace corvane
