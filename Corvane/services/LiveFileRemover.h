#pragma once

#include "services/FileRemoverError.h"
#include "services/FileRemoving.h"

namespace corvane {

// The only component that deletes anything. Each operation runs its guard itself immediately
// before touching the disk and acts only on an approval, so no caller can delete without it.
// Stateless; every operation blocks while the guard reads and the disk works.
class LiveFileRemover : public FileRemoving {
public:
    // Deletes an approved cleanup item permanently, never following a link at any depth, and
    // returns the bytes that freed (a file's blocks count only when its last name goes). Throws
    // FileRemoverError: cleanupRefused (nothing touched) or deleteFailed, carrying what the
    // deleted part freed (what could be deleted is gone, nothing outside the item was touched).
    std::int64_t deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const override;

    // Moves an approved runner folder to the user's Trash; never deletes or copies it, not even when
    // the Trash fails, is reached through a link or lies on another file system. Throws
    // FileRemoverError: removalRefused or trashFailed (nothing moved either way).
    void trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const override;
    std::optional<TrashFailure> trashUnusableFor(const std::filesystem::path& folder) const override;

    // By renaming inside the runner folder (see RegistrationSetAside).
    bool setAsideRegistration(const std::filesystem::path& runnerRoot) const override;
    bool putBackRegistration(const std::filesystem::path& runnerRoot) const override;
    void discardSetAsideRegistration(const std::filesystem::path& runnerRoot) const override;
};

} // namespace corvane
