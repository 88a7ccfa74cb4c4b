/*
 * Reads files, lists folders and answers questions about paths through direct POSIX calls. Content
 * goes through readAtMost and listings through DirectoryStream; both report failures by
 * throwReadFailure, which singles out denied permission. The lstat-based identity and size throw a
 * plain system_error instead, and the yes/no questions answer false when their call fails. Links
 * are followed by open and stat, but lstat and the fstatat here look at the link itself.
 */
#include "filesystem/SystemFileSystemReader.h"

#include "filesystem/RunnerCoreError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

[[noreturn]] void throwSystemError(int errorNumber, const char* operation)
{
    throw std::system_error(errorNumber, std::generic_category(), operation);
}

// Owns a descriptor that is already open, so every return or throw after it closes the file.
// Copying is deleted because two owners would close the same number twice, and by then it could
// belong to another file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// An open directory that yields its entries without "." and "..". Reads with getdents64 into a
// buffer of its own: a DIR stream would cost two fcntl calls per folder of a long walk.
class DirectoryStream {
public:
    struct Entry {
        // Points into the stream's buffer, which a later next() may refill, so copy the name
        // before asking for another entry.
        const char* name;
        unsigned char type; // DT_DIR, DT_REG, …; DT_UNKNOWN where the file system does not say
    };

    explicit DirectoryStream(const std::filesystem::path& url) : url_(url), fd_(::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A constructor that throws never runs its destructor, so close() is not reached with a
        // negative descriptor.
        if (fd_ < 0)
            SystemFileSystemReader::throwReadFailure(errno, url, "open directory");
    }
    ~DirectoryStream() { ::close(fd_); }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    int fd() const { return fd_; }

    // The next entry, nothing after the last.
    std::optional<Entry> next()
    {
        // Loops because a skipped "." or ".." may be the last record in the buffer, and then a
        // refill is needed before there is an entry to return.
        for (;;) {
            if (offset_ == filled_ && !refill())
                return std::nullopt;
            auto* entry = reinterpret_cast<const dirent64*>(buffer_ + offset_);
            // Records vary in length with the name, so d_reclen is the only correct step to the
            // next one. The kernel writes whole records, so the offset lands exactly on filled_
            // after the last.
            offset_ += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                return Entry{entry->d_name, entry->d_type};
        }
    }

private:
    bool refill()
    {
        ssize_t count = ::getdents64(fd_, buffer_, sizeof buffer_);
        if (count < 0)
            SystemFileSystemReader::throwReadFailure(errno, url_, "getdents64");
        offset_ = 0;
        filled_ = static_cast<std::size_t>(count);
        return count > 0;
    }

    // A reference, not a copy: the path given to the constructor must outlive the stream, since a
    // failed refill still reports it.
    const std::filesystem::path& url_;
    int fd_;
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
    // The kernel's records are read in place as dirent64, so the buffer needs that type's
    // alignment.
    alignas(dirent64) char buffer_[32768];
};

struct stat lstatOrThrow(const std::filesystem::path& url)
{
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0)
        throwSystemError(errno, "lstat");
    return status;
}

// Linux counts st_blocks in units of 512 bytes whatever the file system's block size: 8 blocks are
// 4096 bytes. A sparse file can therefore give less than its length.
std::int64_t allocatedBytes(const struct stat& status) { return static_cast<std::int64_t>(status.st_blocks) * 512; }

// The file's content, or its first `limit` bytes when it holds more.
std::vector<std::uint8_t> readAtMost(const std::filesystem::path& url, std::size_t limit)
{
    // O_NONBLOCK: a FIFO put where a file belongs must not hang the refresh at open.
    int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        SystemFileSystemReader::throwReadFailure(errno, url, "open");
    FileDescriptor file(fd);
    struct stat status {};
    std::size_t expected = ::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    // One byte more than the expected size lets the final read see the end without growing the
    // buffer. A 10-byte file with a large limit gets 11 bytes: one read fills 10, the next returns
    // 0. With limit 5 the buffer is 5 and the loop stops once it is full.
    std::vector<std::uint8_t> data(std::min(expected, limit - 1) + 1);
    std::size_t used = 0;
    while (used < limit) {
        // The size was only a hint: a file may grow meanwhile, or report 0 and still have content.
        // Doubling starts from at least 1 byte and stops at the limit.
        if (used == data.size())
            data.resize(std::min(data.size() * 2, limit));
        ssize_t count = ::read(fd, data.data() + used, data.size() - used);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            SystemFileSystemReader::throwReadFailure(errno, url, "read");
        if (count == 0)
            break;
        used += static_cast<std::size_t>(count);
    }
    data.resize(used);
    return data;
}

} // namespace

void SystemFileSystemReader::throwReadFailure(int errorNumber, const std::filesystem::path& url, const char* operation)
{
    if (errorNumber == EACCES || errorNumber == EPERM)
        throw RunnerCoreError::permissionDenied(url.native());
    throwSystemError(errorNumber, operation);
}

std::vector<std::uint8_t> SystemFileSystemReader::readData(const std::filesystem::path& url) const
{
    return readAtMost(url, std::numeric_limits<std::size_t>::max());
}

std::optional<std::vector<std::uint8_t>> SystemFileSystemReader::readDataUpTo(const std::filesystem::path& url, std::size_t maxBytes) const
{
    // Asking for one byte too many tells a full file from an oversized one. With maxBytes 100, a
    // 100-byte file is returned, while reading 101 bytes means it is too large.
    std::vector<std::uint8_t> data = readAtMost(url, maxBytes + 1);
    if (data.size() > maxBytes)
        return std::nullopt;
    return data;
}

// Follows links, so a dangling link does not exist here although isSymbolicLink is true for it.
bool SystemFileSystemReader::fileExists(const std::filesystem::path& url) const
{
    struct stat status {};
    return ::stat(url.c_str(), &status) == 0;
}

bool SystemFileSystemReader::isDirectory(const std::filesystem::path& url) const
{
    struct stat status {};
    return ::stat(url.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Paths come in the order the kernel lists them, unsorted.
std::vector<std::filesystem::path> SystemFileSystemReader::contentsOfDirectory(const std::filesystem::path& url) const
{
    DirectoryStream directory(url);
    std::vector<std::filesystem::path> entries;
    while (auto entry = directory.next())
        entries.push_back(url / entry->name);
    return entries;
}

// Device and inode together identify a file, as inode numbers repeat across file systems. For a
// link this is the link's own identity, not its target's.
FileIdentity SystemFileSystemReader::fileIdentity(const std::filesystem::path& url) const
{
    struct stat status = lstatOrThrow(url);
    return FileIdentity{static_cast<std::int64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::int64_t SystemFileSystemReader::allocatedSize(const std::filesystem::path& url) const
{
    return allocatedBytes(lstatOrThrow(url));
}

bool SystemFileSystemReader::isSymbolicLink(const std::filesystem::path& url) const
{
    struct stat status {};
    return ::lstat(url.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void SystemFileSystemReader::forEachEntryWithAttributes(const std::filesystem::path& url,
                                                        const std::function<void(const DirectoryEntryFacts&)>& visit) const
{
    DirectoryStream directory(url);
    while (auto entry = directory.next()) {
        DirectoryEntryFacts facts;
        facts.name = entry->name;
        struct stat status {};
        // DT_UNKNOWN falls through to fstatat, so directories are still recognised where the
        // listing gives no type.
        if (entry->type == DT_DIR) {
            facts.isDirectory = true;
        } else if (::fstatat(directory.fd(), entry->name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            facts.isSymbolicLink = S_ISLNK(status.st_mode);
            facts.isDirectory = S_ISDIR(status.st_mode);
            facts.allocatedSize = facts.isDirectory ? 0 : allocatedBytes(status);
        } // else vanished or unreadable: an empty plain item
        visit(facts);
    }
}

} // namespace corvane
