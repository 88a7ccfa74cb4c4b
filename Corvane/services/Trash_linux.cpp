// The freedesktop.org home Trash ($XDG_DATA_HOME/Trash), reached through folder descriptors.
//
// Qt's QFile::moveToTrash finds the Trash by path and follows links on the way, so a "files" folder
// that is a link sends the runner folder wherever it points. Here every folder from the home folder
// down to "files" and "info" is opened without following links and the move is one renameat2 into
// the opened "files" folder: a link cannot redirect it, and across file systems it fails rather
// than copy.
#include "services/Trash.h"
#include "services/UniqueDescriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane {
namespace {

constexpr int maxNameAttempts = 1000;

// Making the Trash's folders where they are missing (to move), or only looking (to check).
enum class Mode { make, look };

struct Opened {
    UniqueDescriptor folder;
    std::optional<TrashFailure> failure;
    bool missing = false; // only when looking: the folder is not there yet, `folder` is its parent
};

// Opens the folder `name` inside `parent`, never through a link.
Opened openFolderInside(const UniqueDescriptor& parent, const std::string& name, Mode mode)
{
    if (mode == Mode::make && ::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return {UniqueDescriptor(), TrashFailure::failed};
    UniqueDescriptor folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid())
        return {std::move(folder), std::nullopt};
    const int error = errno;
    struct stat status {};
    if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return {UniqueDescriptor(), TrashFailure::linkOnTheWay};
    if (mode == Mode::look && error == ENOENT)
        return {UniqueDescriptor(), std::nullopt, true};
    return {UniqueDescriptor(), TrashFailure::failed};
}

// The folders from the start down to the Trash itself: from the home folder when the data folder
// lies inside it (the home folder's own path is the system's), from "/" otherwise.
Opened openTrash(Mode mode)
{
    const std::filesystem::path home = QDir::homePath().toStdString();
    const std::filesystem::path data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (data.empty() || !data.is_absolute())
        return {UniqueDescriptor(), TrashFailure::failed};
    const std::filesystem::path relative = data.lexically_relative(home);
    const bool insideHome = !relative.empty() && *relative.begin() != "..";
    const std::filesystem::path start = insideHome ? home : std::filesystem::path("/");
    Opened current{UniqueDescriptor(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), std::nullopt};
    if (!current.folder.valid())
        return {UniqueDescriptor(), TrashFailure::failed};
    std::vector<std::string> names;
    for (const auto& component : insideHome ? relative : data.relative_path())
        if (component != ".")
            names.push_back(component.string());
    names.push_back("Trash");
    for (const std::string& name : names) {
        Opened next = openFolderInside(current.folder, name, mode);
        if (next.failure)
            return next;
        if (next.missing) {
            current.missing = true;
            return current;
        }
        current = std::move(next);
    }
    return current;
}

bool sameFileSystem(int fd, dev_t device)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_dev == device;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

QByteArray trashInfo(const std::filesystem::path& folder)
{
    return "[Trash Info]\nPath=" + QByteArray(folder.c_str()).toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + "\n";
}

// Claims a name with its info file (created exclusively), then renames the folder under that name
// into "files" without replacing anything there.
std::optional<TrashFailure> moveUnderFreeName(const UniqueDescriptor& parent, const std::filesystem::path& folder,
                                              const UniqueDescriptor& files, const UniqueDescriptor& info)
{
    const std::string name = folder.filename().string();
    const QByteArray content = trashInfo(folder);
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        const std::string trashed = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string infoName = trashed + ".trashinfo";
        UniqueDescriptor infoFile(::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.valid() && errno == EEXIST)
            continue;
        if (!infoFile.valid() || !writeAll(infoFile.get(), content)) {
            ::unlinkat(info.get(), infoName.c_str(), 0);
            return TrashFailure::failed;
        }
        if (::renameat2(parent.get(), name.c_str(), files.get(), trashed.c_str(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        const int error = errno;
        ::unlinkat(info.get(), infoName.c_str(), 0);
        if (error != EEXIST && error != ENOTEMPTY)
            return error == EXDEV ? TrashFailure::otherFileSystem : TrashFailure::failed;
    }
    return TrashFailure::failed;
}

// The folder to trash, held by its parent folder; no parent when it is not a folder there.
struct Source {
    UniqueDescriptor parent{-1};
    dev_t device = 0;
};

Source openSource(const std::filesystem::path& folder)
{
    if (!folder.is_absolute() || folder.filename().empty())
        return Source{};
    UniqueDescriptor parent(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!parent.valid() || ::fstatat(parent.get(), folder.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISDIR(status.st_mode))
        return Source{};
    return {std::move(parent), status.st_dev};
}

} // namespace

std::optional<TrashFailure> trashUnusableFor(const std::filesystem::path& folder)
{
    const Source source = openSource(folder);
    if (!source.parent.valid())
        return TrashFailure::failed;
    const Opened trash = openTrash(Mode::look);
    if (trash.failure)
        return trash.failure;
    // What is still missing would be made inside the last folder there, on its file system.
    if (!sameFileSystem(trash.folder.get(), source.device))
        return TrashFailure::otherFileSystem;
    if (trash.missing)
        return std::nullopt;
    for (const char* name : {"files", "info"}) {
        const Opened inside = openFolderInside(trash.folder, name, Mode::look);
        if (inside.failure)
            return inside.failure;
        if (!inside.missing && !sameFileSystem(inside.folder.get(), source.device))
            return TrashFailure::otherFileSystem;
    }
    return std::nullopt;
}

std::optional<TrashFailure> moveToTrash(const std::filesystem::path& folder)
{
    const Source source = openSource(folder);
    if (!source.parent.valid())
        return TrashFailure::failed;
    Opened trash = openTrash(Mode::make);
    if (trash.failure)
        return trash.failure;
    Opened files = openFolderInside(trash.folder, "files", Mode::make);
    if (files.failure)
        return files.failure;
    Opened info = openFolderInside(trash.folder, "info", Mode::make);
    if (info.failure)
        return info.failure;
    if (!sameFileSystem(files.folder.get(), source.device) || !sameFileSystem(info.folder.get(), source.device))
        return TrashFailure::otherFileSystem;
    return moveUnderFreeName(source.parent, folder, files.folder, info.folder);
}

} // namespace corvane
