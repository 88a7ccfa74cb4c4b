/*
 * Resolves and parses entries relative to an open directory descriptor, `procFD`, which callers
 * keep open and own. ProcPath builds the relative paths, ProcFile owns one descriptor for its
 * lifetime, and the free functions turn names, links and status text into values. A failed read
 * yields an empty optional, an empty string or -1.
 */
#include "services/LiveProcessTableProcFiles_linux.h"

#include <charconv>
#include <cstring>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::procfiles {

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

} // namespace

ProcFile::ProcFile(int procFD, const char* path, int flags) : fd_(::openat(procFD, path, O_RDONLY | O_CLOEXEC | flags)) {}

ProcFile::~ProcFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<uid_t> ProcFile::owner() const
{
    struct stat status {};
    return ::fstat(fd_, &status) == 0 ? std::optional(status.st_uid) : std::nullopt;
}

ssize_t ProcFile::read(char* buffer, std::size_t size) const { return fd_ >= 0 ? ::read(fd_, buffer, size) : -1; }

ProcPath::ProcPath(std::string_view pid)
{
    std::memcpy(text_, pid.data(), pid.size());
    folderLength_ = pid.size();
}

// Each call overwrites the text after the id, so an earlier returned pointer then shows the new
// path. Id, slash, file name and terminator must fit in `text_`.
const char* ProcPath::operator()(std::string_view file)
{
    text_[folderLength_] = '/';
    std::memcpy(text_ + folderLength_ + 1, file.data(), file.size());
    text_[folderLength_ + 1 + file.size()] = '\0';
    return text_;
}

std::optional<std::int32_t> pidFromName(std::string_view name)
{
    std::int32_t pid = 0;
    if (name.size() > 10)
        return std::nullopt;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Requiring the whole name to be consumed rejects "12a"; the sign test rejects "0" and "-5",
    // which from_chars parses.
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

std::string readLinkText(int procFD, const char* path)
{
    char buffer[PATH_MAX];
    ssize_t count = ::readlinkat(procFD, path, buffer, sizeof buffer);
    // A completely filled buffer may hold a truncated target, so it counts as unreadable.
    if (count <= 0 || static_cast<std::size_t>(count) >= sizeof buffer)
        return {};
    std::string target(buffer, static_cast<std::size_t>(count));
    struct stat status {};
    if (target.ends_with(deletedSuffix) && ::lstat(target.c_str(), &status) != 0)
        target.resize(target.size() - deletedSuffix.size());
    return target;
}

std::optional<uid_t> realUserID(int procFD, const char* statusPath)
{
    // "Uid:" comes within the first lines, well inside this buffer.
    char buffer[1024];
    const ssize_t count = ProcFile(procFD, statusPath).read(buffer, sizeof buffer);
    if (count <= 0)
        return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(count));
    const auto line = text.find("\nUid:");
    if (line == std::string_view::npos)
        return std::nullopt;
    // Skips the five characters of "\nUid:"; from "\nUid:\t1000\t1001" the first number, 1000, is
    // taken.
    const char* cursor = text.data() + line + 5;
    const char* end = text.data() + text.size();
    while (cursor < end && (*cursor == '\t' || *cursor == ' '))
        ++cursor;
    uid_t uid = 0;
    auto [next, error] = std::from_chars(cursor, end, uid);
    return error == std::errc() && next != cursor ? std::optional(uid) : std::nullopt;
}

} // namespace corvane::procfiles
