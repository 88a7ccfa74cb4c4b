/*
 * Records which secret files this process opens in the marked folders, using a fanotify group. The
 * constructor marks the folders, the kernel queues the opens, and drain() empties the queue into
 * opened_ and lost_. Both only accumulate, so results cover the time from construction to the
 * latest drain().
 */
#include "SecretFileWatch.h"

#include "filesystem/SecretFiles.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace corvane::e2e {
namespace {

int openWatch()
{
    // Non-blocking, so that drain() ends when the queue is empty instead of waiting for the next
    // open.
    return ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
}

std::string pathOf(int fd)
{
    // readlink() adds no terminating zero, so the string is built from the returned length; a
    // failure gives an empty path.
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : std::string();
}

} // namespace

bool SecretFileWatch::available()
{
    if (::geteuid() != 0)
        return false;
    // A trial group, closed again at once: being root does not ensure that the kernel grants one.
    const int fd = openWatch();
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

SecretFileWatch::SecretFileWatch(const std::vector<std::filesystem::path>& runnerFolders) : fd_(openWatch())
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "fanotify_init");
    for (const auto& folder : runnerFolders)
        if (::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "fanotify_mark " + folder.string());
}

SecretFileWatch::~SecretFileWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SecretFileWatch::drain()
{
    // Aligned because the bytes are read in place as event structures.
    alignas(fanotify_event_metadata) std::array<char, 64 * 1024> buffer{};
    for (;;) {
        ssize_t length = ::read(fd_, buffer.data(), buffer.size());
        if (length <= 0)
            return; // EAGAIN: nothing more for now
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer.data());
        for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
            // Tested before the descriptor, since an overflow event carries none and the next
            // check skips it.
            if (event->mask & FAN_Q_OVERFLOW)
                lost_ = true;
            if (event->fd < 0)
                continue;
            // The path must be read while the descriptor is open. Each event brings a descriptor
            // of its own, closed here whichever process caused it, or they would pile up.
            const std::string path = pathOf(event->fd);
            ::close(event->fd);
            const std::string name = std::filesystem::path(path).filename().string();
            if (event->pid == ::getpid() && SecretFiles::isSecretFile(name))
                opened_.push_back(path);
        }
    }
}

} // namespace corvane::e2e
