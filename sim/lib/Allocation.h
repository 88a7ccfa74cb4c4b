#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane::sim {

// Creates (or extends) a file of `bytes` that really takes that space on disk: fallocate(2), and
// where the file system cannot, written zeros. Parent folders are created.
void allocateFile(const std::filesystem::path& file, std::int64_t bytes);
void writeTextFile(const std::filesystem::path& file, const std::string& text);

inline constexpr std::int64_t megabytes = 1000 * 1000;

} // namespace corvane::sim
