#pragma once

#include "filesystem/FileSystemReader.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Path and listing helpers the guards and the plan builder share.
namespace corvane::safety {

// folder + "/" + name, as a URL appends a path component: an absolute or dotted name stays a
// name below the folder instead of replacing it (as std::filesystem's operator/ would).
std::filesystem::path appending(const std::filesystem::path& folder, std::string_view name);

// The components of `path` after `folderPrefix` (empty pieces dropped), or nothing when `path`
// does not begin with that prefix.
std::optional<std::vector<std::string>> componentsBelow(std::string_view path, std::string_view folderPrefix);

// Whether base + c1, base + c1 + c2, ... is a symbolic link for any of the given components.
bool hasLinkOnTheWay(const std::filesystem::path& base, std::span<const std::string> components,
                     const FileSystemReader& fileReader);

// The directory's entries, or none when it cannot be listed.
std::vector<std::filesystem::path> listingOrEmpty(const std::filesystem::path& folder, const FileSystemReader& fileReader);

} // namespace corvane::safety
