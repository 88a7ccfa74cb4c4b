#pragma once

#include "filesystem/FileSystemReader.h"
#include "layout/DiskUsageBreakdown.h"

#include <filesystem>
#include <string>

namespace corvane {

// Measures the space a runner folder takes, by section: what a clean could free and where the
// rest lies. Holds no mutable state; may run on any thread.
class DiskUsageMeasurer {
public:
    static constexpr unsigned defaultMaxThreads = 4;

    explicit DiskUsageMeasurer(const FileSystemReader& fileReader, unsigned maxThreads = defaultMaxThreads)
        : fileReader_(fileReader), maxThreads_(maxThreads) {}

    // Throws the reader's error only when the runner folder itself cannot be listed; anything
    // unreadable below it counts 0.
    DiskUsageBreakdown measure(const std::filesystem::path& rootURL, const std::string& workFolderName) const;

private:
    const FileSystemReader& fileReader_;
    unsigned maxThreads_;
};

} // namespace corvane
