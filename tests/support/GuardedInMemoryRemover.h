#pragma once

#include "InMemoryFileSystem.h"
#include "services/FileRemoving.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace corvane::testing {

// A FileRemoving over an InMemoryFileSystem that asks the real guards, as the live remover does,
// and records what it deleted and trashed. Failures can be injected per path.
class GuardedInMemoryRemover : public FileRemoving {
public:
    explicit GuardedInMemoryRemover(InMemoryFileSystem& fileSystem) : fileSystem_(fileSystem) {}

    // The approved delete of this item fails (and leaves it in place).
    void failDeleteOf(const std::string& path);
    // The approved delete of this item stops part way, as the live one does at a mount inside:
    // `deletedPart` (inside the item) goes, the rest stays, and the failure carries what went.
    void failDeleteOfPartWay(const std::string& path, const std::string& deletedPart);
    // The approved move to the Trash of this folder "succeeds" but leaves the folder where it is.
    void leaveInPlaceOnTrash(const std::string& path);
    // The approved move to the Trash of this folder fails.
    void failTrashOf(const std::string& path);
    // The Trash cannot take any folder, for this reason (asked before a removal changes anything).
    void makeTrashUnusable(TrashFailure failure);

    std::vector<std::string> deleted() const;
    std::vector<std::string> trashed() const;
    int refusals() const;

    // Frees what the measurement counts for the item.
    std::int64_t deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const override;
    void trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const override;
    std::optional<TrashFailure> trashUnusableFor(const std::filesystem::path& folder) const override;
    // Renames in the in-memory file system, as the live remover does on disk.
    bool setAsideRegistration(const std::filesystem::path& runnerRoot) const override;
    bool putBackRegistration(const std::filesystem::path& runnerRoot) const override;
    void discardSetAsideRegistration(const std::filesystem::path& runnerRoot) const override;

private:
    InMemoryFileSystem& fileSystem_;
    mutable std::mutex mutex_;
    std::set<std::string> failingDeletes_;
    std::map<std::string, std::string> partlyFailingDeletes_;
    std::set<std::string> stickyFolders_;
    std::set<std::string> failingTrash_;
    std::optional<TrashFailure> unusableTrash_;
    mutable std::vector<std::string> deleted_;
    mutable std::vector<std::string> trashed_;
    mutable int refusals_ = 0;
};

} // namespace corvane::testing
