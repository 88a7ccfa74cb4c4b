#include "GuardedInMemoryRemover.h"

#include "model/CleanSteps.h"
#include "safety/CleanupGuard.h"
#include "safety/RemovalGuard.h"
#include "services/FileRemoverError.h"

#include <stdexcept>

namespace corvane::testing {

void GuardedInMemoryRemover::failDeleteOf(const std::string& path)
{
    std::lock_guard lock(mutex_);
    failingDeletes_.insert(path);
}

void GuardedInMemoryRemover::failDeleteOfPartWay(const std::string& path, const std::string& deletedPart)
{
    std::lock_guard lock(mutex_);
    partlyFailingDeletes_[path] = deletedPart;
}

void GuardedInMemoryRemover::leaveInPlaceOnTrash(const std::string& path)
{
    std::lock_guard lock(mutex_);
    stickyFolders_.insert(path);
}

void GuardedInMemoryRemover::failTrashOf(const std::string& path)
{
    std::lock_guard lock(mutex_);
    failingTrash_.insert(path);
}

std::vector<std::string> GuardedInMemoryRemover::deleted() const
{
    std::lock_guard lock(mutex_);
    return deleted_;
}

std::vector<std::string> GuardedInMemoryRemover::trashed() const
{
    std::lock_guard lock(mutex_);
    return trashed_;
}

int GuardedInMemoryRemover::refusals() const
{
    std::lock_guard lock(mutex_);
    return refusals_;
}

std::int64_t GuardedInMemoryRemover::deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const
{
    const bool approved = CleanupGuard::validate(input, fileReader).isApproved();
    std::lock_guard lock(mutex_);
    const std::string path = input.targetURL.string();
    if (!approved) {
        ++refusals_;
        throw std::runtime_error("cleanup refused");
    }
    if (failingDeletes_.contains(path))
        throw FileRemoverError::deleteFailed();
    if (auto part = partlyFailingDeletes_.find(path); part != partlyFailingDeletes_.end()) {
        const std::int64_t freed = CleanSteps::measuredSize(fileSystem_, part->second);
        fileSystem_.remove(part->second);
        throw FileRemoverError::deleteFailed(freed);
    }
    const std::int64_t size = CleanSteps::measuredSize(fileSystem_, path);
    fileSystem_.remove(path);
    deleted_.push_back(path);
    return size;
}

void GuardedInMemoryRemover::trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const
{
    const bool approved = RemovalGuard::validate(input, fileReader).isApproved();
    std::lock_guard lock(mutex_);
    const std::string path = input.rootURL.string();
    if (!approved) {
        ++refusals_;
        throw std::runtime_error("removal refused");
    }
    if (failingTrash_.contains(path))
        throw std::runtime_error("trash failed");
    if (!stickyFolders_.contains(path))
        fileSystem_.remove(path);
    trashed_.push_back(path);
}

} // namespace corvane::testing
