/*
 * Puts files on disk, creating parent folders on the way. allocateFile opens without truncating
 * and reserves the space, turning to writeZeros only where the file system lacks fallocate;
 * writeTextFile replaces the whole content.
 */
#include "Allocation.h"

#include "SimError.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

void writeZeros(int fd, std::int64_t bytes)
{
    std::vector<char> zeros(1 << 20, 0);
    for (std::int64_t done = 0; done < bytes;) {
        // The last chunk is cut to what remains: 2,500,000 bytes go out as 1,048,576, 1,048,576
        // and 402,848.
        size_t chunk = static_cast<size_t>(std::min<std::int64_t>(bytes - done, static_cast<std::int64_t>(zeros.size())));
        ssize_t written = ::pwrite(fd, zeros.data(), chunk, done);
        if (written <= 0 && errno != EINTR)
            throwErrno("cannot fill a file");
        done += written > 0 ? written : 0;
    }
}

} // namespace

void allocateFile(const fs::path& file, std::int64_t bytes)
{
    std::error_code error;
    // The error is dropped because a missing folder makes the open below fail, and that failure is
    // reported.
    fs::create_directories(file.parent_path(), error);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throwErrno("cannot create " + file.string());
    // fallocate rejects a zero length, so for 0 bytes the file is only created.
    if (bytes > 0 && ::fallocate(fd, 0, 0, bytes) != 0) {
        if (errno != EOPNOTSUPP) {
            ::close(fd);
            throwErrno("cannot allocate " + file.string());
        }
        writeZeros(fd, bytes);
    }
    ::close(fd);
}

void writeTextFile(const fs::path& file, const std::string& text)
{
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw SimError("cannot write " + file.string());
}

} // namespace corvane::sim
