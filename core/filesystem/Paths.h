#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::paths {

// The platform's file-URL standardisation: an absolute path with "." and ".." components removed
// and no trailing "/" (except for "/" itself). Symbolic links are not resolved.
std::filesystem::path standardized(const std::filesystem::path& url);

// The last path component, as Foundation reports it ("" for "/").
std::string lastPathComponent(const std::filesystem::path& url);

// The extension after the last "." of the last component, without the dot; "" when there is none
// or the name is only a leading dot (".runner" has no extension).
std::string pathExtension(const std::filesystem::path& url);

// `path` + "/" unless it already ends with "/": the prefix every path below the folder begins with.
std::string folderPrefix(const std::string& path);

// True when `path` begins with the folder's path followed by "/" (plain string comparison).
bool isBelow(std::string_view path, std::string_view folderPath);

} // namespace corvane::paths
