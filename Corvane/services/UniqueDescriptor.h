/*
 * Ties a descriptor's lifetime to one object: ownership leaves through release(), which puts -1 in
 * its place, while assignment and destruction go through reset(), which closes what is still held.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace corvane {

// An open file descriptor that closes itself; moves, never copies. -1 stands for none.
class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int fd = -1) : fd_(fd) {}
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd_(other.release()) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept
    {
        // `other` is emptied before anything is closed, so a self-move of 5 leaves -1 here, closes
        // nothing and stores 5 again.
        reset(other.release());
        return *this;
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    ~UniqueDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace corvane
