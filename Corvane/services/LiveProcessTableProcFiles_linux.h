#pragma once

// Reading the files of one process below Linux's /proc: shared by the process listing and by the
// search for processes working inside a folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace corvane::procfiles {

// An open file below /proc, closed when it goes.
class ProcFile {
public:
    ProcFile(int procFD, const char* path, int flags = 0);
    ~ProcFile();
    ProcFile(const ProcFile&) = delete;
    ProcFile& operator=(const ProcFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The file's owner: for the files of a process, its effective user while it is dumpable, root
    // otherwise.
    std::optional<uid_t> owner() const;
    // Reads the file whole; the byte count, or -1 when it cannot be read.
    ssize_t read(char* buffer, std::size_t size) const;

private:
    int fd_;
};

// "PID/<file>" relative to /proc, built without allocating.
class ProcPath {
public:
    explicit ProcPath(std::string_view pid);
    const char* operator()(std::string_view file);

private:
    char text_[64];
    std::size_t folderLength_;
};

// The process id a /proc entry names, or nothing for every other entry.
std::optional<std::int32_t> pidFromName(std::string_view name);

// The target of a /proc link; "" when unreadable. The kernel marks a deleted target with
// " (deleted)"; the path it ran from is what callers compare, so the mark is dropped unless an
// item by the marked name really exists.
std::string readLinkText(int procFD, const char* path);

// The real user id in "status": the user a process belongs to even when its files are root's.
std::optional<uid_t> realUserID(int procFD, const char* statusPath);

} // namespace corvane::procfiles
