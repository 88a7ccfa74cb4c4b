#pragma once

#include "filesystem/FileSystemReader.h"

#include <cstdint>
#include <vector>

namespace corvane {

// The size of each item as the disk measurement counts it: a symbolic link or a file is its own
// allocation; a folder is the sum over everything below it, links never followed and no folder's
// own allocation added; a folder that cannot be listed adds 0. Folders are walked by up to
// `maxThreads` threads at once (the caller's included), so one large work folder does not
// measure at the speed of one thread.
std::vector<std::int64_t> sizesOfItems(const FileSystemReader& fileReader, const std::vector<DirectoryEntry>& items,
                                       unsigned maxThreads);

} // namespace corvane
