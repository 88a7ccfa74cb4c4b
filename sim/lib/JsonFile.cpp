/*
 * Reads and replaces whole files, with JSON versions on top, and provides the lock for callers
 * that read, change and write. The rename protects a single read; only a FileLock held across the
 * whole sequence prevents lost updates.
 */
#include "JsonFile.h"

#include "SimError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace corvane::sim {

std::string readTextFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SimError("cannot read " + file.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFileAtomically(const fs::path& file, const std::string& contents, int mode)
{
    fs::path temporary = file;
    // The pid keeps two processes from sharing a temporary file, and the same folder keeps the
    // rename within one file system.
    temporary += ".tmp." + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throwErrno("cannot write " + temporary.string());
    const char* data = contents.data();
    size_t left = contents.size();
    // write may take only part of the data, so the loop goes on from where it stopped.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ::close(fd);
            throwErrno("cannot write " + temporary.string());
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    ::close(fd);
    // The target becomes a new file, so permissions set on the old one are not carried over.
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        throwErrno("cannot replace " + file.string());
}

nlohmann::json readJsonFile(const fs::path& file)
{
    try {
        return nlohmann::json::parse(readTextFile(file));
    } catch (const nlohmann::json::exception& error) {
        // Syntax errors, an empty file included, surface as a SimError naming the file.
        throw SimError("invalid JSON in " + file.string() + ": " + error.what());
    }
}

void writeJsonFile(const fs::path& file, const nlohmann::json& value, int mode)
{
    writeFileAtomically(file, value.dump(2) + "\n", mode);
}

FileLock::FileLock(const fs::path& lockFile, Kind kind)
{
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC); // another user's machine: read only
    if (fd_ < 0)
        throwErrno("cannot open lock " + lockFile.string());
    int operation = kind == Kind::shared ? LOCK_SH : LOCK_EX;
    // flock blocks until the lock is free; a signal can interrupt the wait, which then starts
    // again.
    while (::flock(fd_, operation) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            throwErrno("cannot lock " + lockFile.string());
        }
    }
}

// Closing the descriptor releases the lock. O_CLOEXEC keeps started programs from inheriting it
// and holding the lock longer.
FileLock::~FileLock()
{
    ::close(fd_);
}

} // namespace corvane::sim
