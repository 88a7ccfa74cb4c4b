/*
 * Puts a guard in front of each delete or move to the Trash: the guard runs first, its refusal is
 * thrown before the disk is touched, and a failed operation is thrown as its own kind. The
 * registration methods have no guard and pass straight to RegistrationSetAside.
 */
#include "services/LiveFileRemover.h"

#include "filesystem/Paths.h"
#include "safety/CleanupGuard.h"
#include "safety/RemovalGuard.h"
#include "services/NoFollowTreeDelete.h"
#include "services/RegistrationSetAside.h"
#include "services/Trash.h"

namespace corvane {

const char* FileRemoverError::what() const noexcept
{
    // The numbers are positions in the Kind variant, so reordering its alternatives means changing
    // these cases too.
    switch (kind_.index()) {
    case 0: return "removal refused";
    case 1: return "cleanup refused";
    case 2: return "moving to the Trash failed";
    default: return "delete failed";
    }
}

std::int64_t LiveFileRemover::deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const
{
    if (auto reason = CleanupGuard::validate(input, fileReader).refusalReason())
        throw FileRemoverError::cleanupRefused(*reason);
    // The standardised path is the item the guard approved; walked without following links, it
    // cannot lead anywhere else.
    const TreeDeleteResult result = deleteTreeWithoutFollowingLinks(paths::standardized(input.targetURL));
    // An incomplete delete is not undone: if 300 bytes went before it stopped, the exception
    // carries 300, so the caller can still count them.
    if (!result.complete)
        throw FileRemoverError::deleteFailed(result.freedBytes);
    return result.freedBytes;
}

void LiveFileRemover::trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const
{
    if (auto reason = RemovalGuard::validate(input, fileReader).refusalReason())
        throw FileRemoverError::removalRefused(*reason);
    if (auto failure = moveToTrash(paths::standardized(input.rootURL)))
        throw FileRemoverError::trashFailed(*failure);
}

std::optional<TrashFailure> LiveFileRemover::trashUnusableFor(const std::filesystem::path& folder) const
{
    // The namespace is needed: the bare name would find this method first and call itself without
    // end.
    return corvane::trashUnusableFor(folder);
}

bool LiveFileRemover::setAsideRegistration(const std::filesystem::path& runnerRoot) const
{
    return RegistrationSetAside::setAside(runnerRoot);
}

bool LiveFileRemover::putBackRegistration(const std::filesystem::path& runnerRoot) const
{
    return RegistrationSetAside::putBack(runnerRoot);
}

void LiveFileRemover::discardSetAsideRegistration(const std::filesystem::path& runnerRoot) const
{
    RegistrationSetAside::discard(runnerRoot);
}

} // namespace corvane
