/*
 * Talks to the simulated launchd over a Unix socket in the sandbox's run folder. launchdRequest
 * opens a connection per request, sends one line of JSON and waits for one line back;
 * launchdIsRunning only tries to connect.
 */
#include "LaunchdClient.h"

#include "SimError.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::sim {

// A Unix socket address holds about 108 bytes, which a deep sandbox path can exceed. Going through
// the open folder gives a short one, such as /proc/self/fd/5/launchd.sock. It works only in this
// process and while this object lives.
LaunchdSocketPath::LaunchdSocketPath(const SandboxPaths& sandbox)
{
    folderFd_ = ::open(sandbox.runDir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        throwErrno("cannot open " + sandbox.runDir().string());
    shortPath_ = "/proc/self/fd/" + std::to_string(folderFd_) + "/launchd.sock";
}

LaunchdSocketPath::~LaunchdSocketPath()
{
    ::close(folderFd_);
}

namespace {

// Returns -1 when nothing accepts the connection, and throws when the folder or a socket cannot be
// opened. The caller owns the descriptor.
int connectTo(const SandboxPaths& sandbox)
{
    LaunchdSocketPath path(sandbox);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.shortPath().c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throwErrno("cannot create a socket");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The timeout covers the whole line, not each byte. Reading single bytes leaves whatever follows
// the newline in the socket. On a timeout, an error or an end without newline it returns false,
// and the line may hold a partial text.
bool readLine(int fd, std::string& line, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    line.clear();
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waitFor{fd, POLLIN, 0};
        // Clamped to 0 because poll takes a negative timeout as waiting forever.
        int ready = ::poll(&waitFor, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process.
        ssize_t written = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

nlohmann::json launchdRequest(const SandboxPaths& sandbox, const nlohmann::json& request, std::chrono::milliseconds timeout)
{
    int fd = connectTo(sandbox);
    if (fd < 0)
        throw SimError("the simulated launchd of " + sandbox.root().string() + " is not running");
    // dump without indentation escapes newlines inside strings, so the added one is the only one
    // and ends the request. A failed send is not reported here; it shows up as a missing answer.
    writeAll(fd, request.dump() + "\n");
    std::string line;
    bool answered = readLine(fd, line, timeout);
    ::close(fd);
    if (!answered)
        throw SimError("the simulated launchd did not answer");
    try {
        return nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception&) {
        throw SimError("the simulated launchd answered garbage");
    }
}

bool launchdIsRunning(const SandboxPaths& sandbox)
{
    try {
        int fd = connectTo(sandbox);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    } catch (const SimError&) {
        // A SimError while connecting counts as not running.
        return false;
    }
}

} // namespace corvane::sim
