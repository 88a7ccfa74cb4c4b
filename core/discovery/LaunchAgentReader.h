#pragma once

#include "discovery/LaunchAgentPlist.h"
#include "filesystem/FileSystemReader.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::LaunchAgentReader {

// Every readable "actions.runner.*.plist" service definition in the folder, in listing order.
// An unreadable folder or file contributes nothing; never throws.
std::vector<LaunchAgentPlist> readAll(const std::filesystem::path& directory, const FileSystemReader& fileReader);

// One property list, XML or binary; none unless it is a dictionary with a string "Label".
std::optional<LaunchAgentPlist> parse(const std::filesystem::path& plistURL, const FileSystemReader& fileReader);

} // namespace corvane::LaunchAgentReader
