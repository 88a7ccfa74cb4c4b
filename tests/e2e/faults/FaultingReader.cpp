/*
 * Puts two faults in front of another file system reader: refusals judged from permission bits,
 * and one read torn by a rewrite. Each query checks the folders above the item before the call
 * goes on to the base reader; reads and listings check the item too. A test sets a tear, the next
 * matching readData spends it, and tornBytes then gives what that read returned, with a mutex
 * guarding this shared state.
 */
#include "FaultingReader.h"

#include "filesystem/RunnerCoreError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

namespace corvane::e2e {
namespace {

// All the given bits must be set, and a failed stat counts as a refusal. The mode is read directly
// because access() would let root through.
bool ownerMay(const fs::path& path, mode_t bits)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & bits) == bits;
}

std::string readSome(int fd, std::size_t limit)
{
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t count = ::read(fd, bytes.data() + filled, limit - filled);
        if (count <= 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

void rewriteInPlace(const fs::path& file, const std::string& contents)
{
    // Truncating the existing file keeps its inode, so a descriptor already open on it sees the
    // new contents. Renaming a new file over it would leave that descriptor on the old ones.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "rewrite");
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(contents.size()))
        throw std::system_error(EIO, std::generic_category(), "rewrite");
}

} // namespace

FaultingReader::FaultingReader(std::shared_ptr<const FileSystemReader> base, bool honourPermissions)
    : base_(std::move(base)), honourPermissions_(honourPermissions)
{
}

void FaultingReader::tearNextRead(const fs::path& file, std::string newContents)
{
    std::lock_guard lock(mutex_);
    tearFile_ = file;
    tearContents_ = std::move(newContents);
}

std::optional<std::string> FaultingReader::tornBytes() const
{
    std::lock_guard lock(mutex_);
    return torn_;
}

std::optional<std::vector<std::uint8_t>> FaultingReader::tearIfDue(const fs::path& url) const
{
    std::lock_guard lock(mutex_);
    if (!tearFile_ || *tearFile_ != url)
        return std::nullopt;
    // Spent before the file is opened, so a tear that fails is not tried again at the next read.
    tearFile_.reset();
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "read");
    std::string bytes = readSome(fd, static_cast<std::size_t>(fs::file_size(url) / 2));
    rewriteInPlace(url, tearContents_);
    // The descriptor keeps its offset across the rewrite. With 10 old bytes and 12 new ones, this
    // adds new bytes 5 to 11 to old bytes 0 to 4, 12 bytes in all.
    bytes += readSome(fd, tearContents_.size());
    ::close(fd);
    torn_ = bytes;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool FaultingReader::reachable(const fs::path& url) const
{
    if (!honourPermissions_)
        return true;
    for (fs::path folder = url.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (!ownerMay(folder, S_IXUSR))
            return false;
        // The root is its own parent, so the walk would not end without this stop; a relative path
        // ends at an empty parent.
        if (folder == folder.root_path())
            break;
    }
    return true;
}

void FaultingReader::requireReachable(const fs::path& url) const
{
    if (!reachable(url))
        throw std::system_error(EACCES, std::generic_category(), "stat");
}

void FaultingReader::requireReadable(const fs::path& url, bool folder) const
{
    if (!reachable(url) || (honourPermissions_ && !ownerMay(url, folder ? S_IRUSR | S_IXUSR : S_IRUSR)))
        throw RunnerCoreError::permissionDenied(url.string());
}

std::vector<std::uint8_t> FaultingReader::readData(const fs::path& url) const
{
    requireReadable(url, false);
    // The permission check comes first, so a refused read leaves the tear pending.
    if (auto torn = tearIfDue(url))
        return *torn;
    return base_->readData(url);
}

bool FaultingReader::fileExists(const fs::path& url) const { return reachable(url) && base_->fileExists(url); }

bool FaultingReader::isDirectory(const fs::path& url) const { return reachable(url) && base_->isDirectory(url); }

bool FaultingReader::isSymbolicLink(const fs::path& url) const { return reachable(url) && base_->isSymbolicLink(url); }

std::vector<fs::path> FaultingReader::contentsOfDirectory(const fs::path& url) const
{
    requireReadable(url, true);
    return base_->contentsOfDirectory(url);
}

void FaultingReader::forEachEntryWithAttributes(const fs::path& url,
                                                const std::function<void(const DirectoryEntryFacts&)>& visit) const
{
    requireReadable(url, true);
    base_->forEachEntryWithAttributes(url, visit);
}

FileIdentity FaultingReader::fileIdentity(const fs::path& url) const
{
    requireReachable(url);
    return base_->fileIdentity(url);
}

std::int64_t FaultingReader::allocatedSize(const fs::path& url) const
{
    requireReachable(url);
    return base_->allocatedSize(url);
}

std::optional<Date> FaultingReader::modificationTime(const fs::path& url) const
{
    return reachable(url) ? base_->modificationTime(url) : std::nullopt;
}

std::optional<fs::path> FaultingReader::resolvingSymlinks(const fs::path& url) const
{
    if (!reachable(url))
        return std::nullopt;
    return base_->resolvingSymlinks(url);
}

} // namespace corvane::e2e
