#include "filesystem/SystemFileSystemReader.h"

#include "filesystem/RunnerCoreError.h"

#include <cerrno>
#include <cstring>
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

// An open directory that yields its entries without "." and "..".
class DirectoryStream {
public:
    explicit DirectoryStream(const std::filesystem::path& url) : url_(url)
    {
        int fd = ::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            SystemFileSystemReader::throwReadFailure(errno, url, "open directory");
        stream_ = ::fdopendir(fd);
        if (!stream_) {
            int error = errno;
            ::close(fd);
            SystemFileSystemReader::throwReadFailure(error, url, "fdopendir");
        }
    }
    ~DirectoryStream() { ::closedir(stream_); }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    int fd() const { return ::dirfd(stream_); }

    // The next entry, nullptr after the last.
    const dirent* next()
    {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream_);
            if (!entry) {
                if (errno != 0)
                    SystemFileSystemReader::throwReadFailure(errno, url_, "readdir");
                return nullptr;
            }
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                return entry;
        }
    }

private:
    const std::filesystem::path& url_;
    DIR* stream_ = nullptr;
};

struct stat lstatOrThrow(const std::filesystem::path& url)
{
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0)
        throwSystemError(errno, "lstat");
    return status;
}

std::int64_t allocatedBytes(const struct stat& status) { return static_cast<std::int64_t>(status.st_blocks) * 512; }

} // namespace

void SystemFileSystemReader::throwReadFailure(int errorNumber, const std::filesystem::path& url, const char* operation)
{
    if (errorNumber == EACCES || errorNumber == EPERM)
        throw RunnerCoreError::permissionDenied(url.native());
    throwSystemError(errorNumber, operation);
}

std::vector<std::uint8_t> SystemFileSystemReader::readData(const std::filesystem::path& url) const
{
    // O_NONBLOCK: a FIFO put where a file belongs must not hang the refresh at open.
    int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throwReadFailure(errno, url, "open");
    FileDescriptor file(fd);
    struct stat status {};
    std::size_t expected = ::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    std::vector<std::uint8_t> data(expected + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() * 2);
        ssize_t count = ::read(fd, data.data() + used, data.size() - used);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwReadFailure(errno, url, "read");
        if (count == 0)
            break;
        used += static_cast<std::size_t>(count);
    }
    data.resize(used);
    return data;
}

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

std::vector<std::filesystem::path> SystemFileSystemReader::contentsOfDirectory(const std::filesystem::path& url) const
{
    DirectoryStream directory(url);
    std::vector<std::filesystem::path> entries;
    while (const dirent* entry = directory.next())
        entries.push_back(url / entry->d_name);
    return entries;
}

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

std::vector<DirectoryEntry> SystemFileSystemReader::contentsOfDirectoryWithAttributes(const std::filesystem::path& url) const
{
    DirectoryStream directory(url);
    std::vector<DirectoryEntry> entries;
    while (const dirent* entry = directory.next()) {
        DirectoryEntry& item = entries.emplace_back(DirectoryEntry{url / entry->d_name});
        if (entry->d_type == DT_DIR) {
            item.isDirectory = true;
            continue;
        }
        struct stat status {};
        if (::fstatat(directory.fd(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // vanished or unreadable: counts as an empty plain item
        item.isSymbolicLink = S_ISLNK(status.st_mode);
        item.isDirectory = S_ISDIR(status.st_mode);
        item.allocatedSize = item.isDirectory ? 0 : allocatedBytes(status);
    }
    return entries;
}

} // namespace corvane
