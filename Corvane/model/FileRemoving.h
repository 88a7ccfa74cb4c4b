#pragma once

#include "filesystem/FileSystemReader.h"
#include "safety/CleanupCheckInput.h"
#include "safety/RemovalCheckInput.h"

#include <cstdint>

namespace corvane {

// The one door through which the coordinator deletes anything, abstract so that its clean and
// removal flows can be tested on an in-memory file system. Every implementation runs the matching
// guard itself right before touching the disk and acts only on its approval. Both operations
// throw when the guard refuses or the file operation fails; they may be called from any thread.
class FileRemoving {
public:
    virtual ~FileRemoving() = default;

    // Deletes the approved item of a clean permanently; returns the bytes that freed. A delete that
    // stops part way throws, a FileRemoverError::deleteFailed carrying what the deleted part freed.
    virtual std::int64_t deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const = 0;
    // Moves the approved folder of a dropped runner to the Trash, never deleting it outright.
    virtual void trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const = 0;
};

} // namespace corvane
