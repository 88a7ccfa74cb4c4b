#pragma once

#include "filesystem/FileSystemReader.h"
#include "safety/RemovalCheckInput.h"
#include "safety/RemovalVerdict.h"

#include <array>
#include <string_view>

namespace corvane::RemovalGuard {

// The home folder's entries that are never removed themselves (folders below them may be).
inline constexpr std::array<std::string_view, 5> protectedNames{"Desktop", "Documents", "Downloads", "Library",
                                                                "Applications"};

// Decides, right before the move to the Trash, whether a runner folder may go: GitHub dropped it,
// its service is gone, it is a runner folder inside the home folder and not one of the home
// folder's well-known folders, no link lies on its path, it is still the folder that was found,
// and no process runs from it or works in it. Never fails and never modifies anything.
RemovalVerdict validate(const RemovalCheckInput& input, const FileSystemReader& fileReader);

} // namespace corvane::RemovalGuard
