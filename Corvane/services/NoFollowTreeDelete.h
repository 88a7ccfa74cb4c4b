#pragma once

#include <filesystem>

namespace corvane {

// Deletes the item at `item` (an absolute path) and, if it is a folder, everything below it,
// without ever following a symbolic link, even one swapped in while the delete runs: every folder
// is reached through the descriptor of its parent, opened without following links, starting at
// "/". A link met anywhere is removed as a link. A folder of another file system or mount inside
// the item is left alone. Returns true only if everything is gone; what could be deleted stays
// deleted either way. A missing item is a failure.
bool deleteTreeWithoutFollowingLinks(const std::filesystem::path& item);

} // namespace corvane
