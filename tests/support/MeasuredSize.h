#pragma once

#include "filesystem/FileSystemReader.h"

#include <cstdint>
#include <filesystem>

namespace corvane::testing {

// The item's size as the disk measurement counts it; 0 when unreadable: what a stand-in remover
// reports as freed.
std::int64_t measuredSize(const FileSystemReader& fileReader, const std::filesystem::path& item);

} // namespace corvane::testing
