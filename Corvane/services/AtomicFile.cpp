#include "services/AtomicFile.h"

#include <QSaveFile>

namespace corvane {

std::optional<std::string> replaceFileContents(const std::string& path, const std::string& contents, FileAccess access)
{
    QSaveFile file(QString::fromStdString(path));
    // Renaming over the target is the point; never fall back to writing it in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString().toStdString();
    // Set on the temporary file before anything is in it; QSaveFile otherwise copies the old file's mode.
    if (access == FileAccess::ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return file.errorString().toStdString();
    }
    const auto size = static_cast<qint64>(contents.size());
    if (file.write(contents.data(), size) != size) {
        file.cancelWriting();
        return file.errorString().toStdString();
    }
    if (!file.commit())
        return file.errorString().toStdString();
    return std::nullopt;
}

} // namespace corvane
