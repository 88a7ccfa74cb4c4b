#pragma once

#include <filesystem>
#include <optional>

namespace corvane {

// Why a folder was not moved to the Trash; in every case it is still where it was.
enum class TrashFailure {
    linkOnTheWay,    // a symbolic link lies on the way to the Trash's folders, or is one of them
    otherFileSystem, // the Trash is on another file system: moving would mean copying
    failed,          // the Trash could not be made ready, or the move failed
};

// What would refuse moving the folder to the Trash right now; nothing is moved or made.
std::optional<TrashFailure> trashUnusableFor(const std::filesystem::path& folder);

// Moves the folder into the user's Trash by renaming it there, never by copying it; what the
// folder's path leads through is the caller's to check. Nothing when it was moved.
std::optional<TrashFailure> moveToTrash(const std::filesystem::path& folder);

} // namespace corvane
