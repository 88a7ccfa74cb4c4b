#pragma once

#include <optional>
#include <string>

namespace corvane::ctl {

// Writes `contents` to a temporary file beside `path` and renames it over `path`, so a reader
// (node_exporter's textfile collector) sees the old file or the new one, never half of one.
// The error text when that fails; the old file is then left as it was.
std::optional<std::string> replaceFileContents(const std::string& path, const std::string& contents);

} // namespace corvane::ctl
