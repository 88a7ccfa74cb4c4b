#include "services/LiveFileRemover.h"

#include "filesystem/Paths.h"
#include "safety/CleanupGuard.h"
#include "safety/RemovalGuard.h"
#include "services/NoFollowTreeDelete.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvane {

const char* FileRemoverError::what() const noexcept
{
    switch (kind_.index()) {
    case 0: return "removal refused";
    case 1: return "cleanup refused";
    case 2: return "moving to the Trash failed";
    default: return "delete failed";
    }
}

namespace {

// Qt 6.4 moves an item into the current folder's "files" and reports success when it cannot
// establish the home Trash ($XDG_DATA_HOME/Trash; it never creates $XDG_DATA_HOME itself), so the
// home Trash is made ready first, or the move is not attempted.
bool homeTrashReady()
{
    QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return false;
    QString trash = dataHome + QStringLiteral("/Trash");
    QDir(dataHome).mkdir(QStringLiteral("Trash"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(trash).isDir();
}

} // namespace

std::int64_t LiveFileRemover::deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const
{
    if (auto reason = CleanupGuard::validate(input, fileReader).refusalReason())
        throw FileRemoverError::cleanupRefused(*reason);
    // The standardised path is the item the guard approved; walked without following links, it
    // cannot lead anywhere else.
    const TreeDeleteResult result = deleteTreeWithoutFollowingLinks(paths::standardized(input.targetURL));
    if (!result.complete)
        throw FileRemoverError::deleteFailed(result.freedBytes);
    return result.freedBytes;
}

void LiveFileRemover::trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const
{
    if (auto reason = RemovalGuard::validate(input, fileReader).refusalReason())
        throw FileRemoverError::removalRefused(*reason);
    // moveToTrash only renames: across file systems it fails instead of copying and deleting.
    if (!homeTrashReady() || !QFile::moveToTrash(QFile::decodeName(paths::standardized(input.rootURL).c_str())))
        throw FileRemoverError::trashFailed();
}

} // namespace corvane
