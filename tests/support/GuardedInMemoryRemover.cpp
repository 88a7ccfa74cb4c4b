/*
 * Carries out deletes, moves to the Trash and registration renames on the in-memory files. A
 * delete or a move to the Trash first asks the real guard, then takes the mutex, counts and throws
 * a refusal, tries the injected failures, and only then changes the files and records the path.
 * The registration methods ask no guard and leave no record. Tests set up failures beforehand;
 * they are matched by the exact path string.
 */
#include "GuardedInMemoryRemover.h"

#include "filesystem/RegistrationFiles.h"
#include "MeasuredSize.h"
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

void GuardedInMemoryRemover::makeTrashUnusable(TrashFailure failure)
{
    std::lock_guard lock(mutex_);
    unusableTrash_ = failure;
}

std::optional<TrashFailure> GuardedInMemoryRemover::trashUnusableFor(const std::filesystem::path&) const
{
    std::lock_guard lock(mutex_);
    return unusableTrash_;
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
    // The guard reads through fileReader before the mutex is taken; only its verdict is carried
    // into the locked part.
    const bool approved = CleanupGuard::validate(input, fileReader).isApproved();
    std::lock_guard lock(mutex_);
    const std::string path = input.targetURL.string();
    if (!approved) {
        ++refusals_;
        throw std::runtime_error("cleanup refused");
    }
    // Injected failures come after the refusal, so an item the guard turns down counts as refused
    // even when a failure was set for it.
    if (failingDeletes_.contains(path))
        throw FileRemoverError::deleteFailed();
    if (auto part = partlyFailingDeletes_.find(path); part != partlyFailingDeletes_.end()) {
        // Measured before the removal, because a path that is gone measures 0. The whole item is
        // not added to deleted_, as the rest of it stays.
        const std::int64_t freed = testing::measuredSize(fileSystem_, part->second);
        fileSystem_.remove(part->second);
        throw FileRemoverError::deleteFailed(freed);
    }
    const std::int64_t size = testing::measuredSize(fileSystem_, path);
    fileSystem_.remove(path);
    deleted_.push_back(path);
    return size;
}

void GuardedInMemoryRemover::trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const
{
    const std::optional<RemovalRefusalReason> refusal = RemovalGuard::validate(input, fileReader).refusalReason();
    std::lock_guard lock(mutex_);
    const std::string path = input.rootURL.string();
    if (refusal) {
        ++refusals_;
        throw FileRemoverError::removalRefused(*refusal);
    }
    // A failure set for this folder wins over an unusable Trash, so the error then carries no
    // TrashFailure.
    if (failingTrash_.contains(path))
        throw FileRemoverError::trashFailed();
    if (unusableTrash_)
        throw FileRemoverError::trashFailed(*unusableTrash_);
    // A sticky folder skips the removal but is still recorded below, so the caller sees no error
    // while the folder remains.
    if (!stickyFolders_.contains(path))
        fileSystem_.remove(path);
    trashed_.push_back(path);
}

namespace {

// Calls step once per registration file with its normal path and its set-aside path, both built
// from runnerRoot.
template <class Step>
void forEachRegistrationFile(const std::filesystem::path& runnerRoot, Step step)
{
    for (std::string_view file : RegistrationFiles::all) {
        const std::string path = (runnerRoot / std::string(file)).string();
        step(path, (runnerRoot / RegistrationFiles::setAsideName(file)).string());
    }
}

} // namespace

bool GuardedInMemoryRemover::setAsideRegistration(const std::filesystem::path& runnerRoot) const
{
    std::lock_guard lock(mutex_);
    forEachRegistrationFile(runnerRoot, [this](const std::string& path, const std::string& aside) {
        // renameFile throws when its source is missing, so files this runner lacks are skipped.
        if (fileSystem_.fileExists(path))
            fileSystem_.renameFile(path, aside);
    });
    return true;
}

bool GuardedInMemoryRemover::putBackRegistration(const std::filesystem::path& runnerRoot) const
{
    std::lock_guard lock(mutex_);
    forEachRegistrationFile(runnerRoot, [this](const std::string& path, const std::string& aside) {
        // The rename replaces whatever has appeared at the normal path since. A second call finds
        // nothing set aside and still returns true.
        if (fileSystem_.fileExists(aside))
            fileSystem_.renameFile(aside, path);
    });
    return true;
}

void GuardedInMemoryRemover::discardSetAsideRegistration(const std::filesystem::path& runnerRoot) const
{
    std::lock_guard lock(mutex_);
    forEachRegistrationFile(runnerRoot, [this](const std::string&, const std::string& aside) {
        // Removing a path that does not exist changes nothing, so no check is needed here.
        fileSystem_.remove(aside);
    });
}

} // namespace corvane::testing
