#pragma once

#include <cstdint>
#include <filesystem>

namespace corvane {

// What a delete did: whether everything is gone, and the space it freed.
struct TreeDeleteResult {
    bool complete = false;
    // The blocks of every file and link whose last name the delete removed, as the disk
    // measurement counts them (folders' own blocks aside). A file with another hard link left
    // elsewhere frees nothing; one whose links all lay inside the item counts once.
    std::int64_t freedBytes = 0;
};

// Deletes the item at `item` (an absolute path) and, if it is a folder, everything below it,
// without ever following a symbolic link, even one swapped in while the delete runs: every folder
// is reached through the descriptor of its parent, opened without following links, starting at
// "/". A link met anywhere is removed as a link. A folder of another file system or mount inside
// the item is left alone. Complete only if everything is gone; what could be deleted stays
// deleted either way, and counts as freed. A missing item is a failure.
TreeDeleteResult deleteTreeWithoutFollowingLinks(const std::filesystem::path& item);

} // namespace corvane
