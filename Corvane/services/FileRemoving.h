#pragma once

#include "filesystem/FileSystemReader.h"
#include "safety/CleanupCheckInput.h"
#include "safety/RemovalCheckInput.h"
#include "services/Trash.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane {

// The one door through which the coordinator deletes or moves anything of a runner folder,
// abstract so that its clean and removal flows can be tested on an in-memory file system. Every
// implementation runs the matching guard itself right before touching the disk and acts only on
// its approval. Both operations throw when the guard refuses or the file operation fails; they may
// be called from any thread.
class FileRemoving {
public:
    virtual ~FileRemoving() = default;

    // Deletes the approved item of a clean permanently; returns the bytes that freed. A delete that
    // stops part way throws, a FileRemoverError::deleteFailed carrying what the deleted part freed.
    virtual std::int64_t deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const = 0;
    // Moves the approved folder of a dropped runner to the Trash, never deleting it outright.
    virtual void trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const = 0;
    // What would keep the Trash from taking the folder now (a link on its way, another file
    // system), asked before a removal changes anything; nothing is moved or made. Does not throw.
    virtual std::optional<TrashFailure> trashUnusableFor(const std::filesystem::path& folder) const = 0;

    // While a dropped runner registers again, its registration files (".runner" and its
    // credentials) are kept aside by renaming, never opened or copied, so a failed registration
    // leaves the runner as it was. These do not throw.
    // Sets the files that exist aside; false, with all of them back in place, when one could not be.
    virtual bool setAsideRegistration(const std::filesystem::path& runnerRoot) const = 0;
    // Puts them back over whatever the failed registration left.
    virtual bool putBackRegistration(const std::filesystem::path& runnerRoot) const = 0;
    // Deletes them once the runner registered again.
    virtual void discardSetAsideRegistration(const std::filesystem::path& runnerRoot) const = 0;
};

} // namespace corvane
