#pragma once

#include <optional>
#include <string>

namespace corvane {

// Who may read a file written through replaceFileContents.
enum class FileAccess {
    usual,     // as the umask says (0644 under a umask of 022)
    ownerOnly, // 0600, whatever the umask and whatever an earlier file allowed
};

// Writes `contents` to a temporary file beside `path` and renames it over `path`, so a reader
// (node_exporter's textfile collector, another run reading the disk-usage cache) sees the old file
// or the new one, never half of one; two writers at once each rename a whole file of their own.
// The error text when that fails; the old file is then left as it was.
std::optional<std::string> replaceFileContents(const std::string& path, const std::string& contents,
                                               FileAccess access = FileAccess::usual);

} // namespace corvane
