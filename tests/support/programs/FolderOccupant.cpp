// A process that works inside a folder the way a test asks, says "ready" on standard output once
// it does, and waits to be ended:
//
//   corvane-folder-occupant cwd FOLDER              works in FOLDER
//   corvane-folder-occupant not-dumpable FOLDER     the same, not dumpable (as programs that guard secrets)
//   corvane-folder-occupant thread FOLDER           only a thread works there (unshare(CLONE_FS)); the process stays in "/"
//   corvane-folder-occupant deep FOLDER             works in a chain of folders below FOLDER longer than PATH_MAX, which it removes when ended
//   corvane-folder-occupant bind FOLDER ALIAS SUB   in a mount namespace of its own, FOLDER bound at ALIAS; works in ALIAS/SUB
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <climits>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* deepName = "a-folder-in-a-long-chain";
volatile std::sig_atomic_t ended = 0;

void onEnd(int) { ended = 1; }

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "corvane-folder-occupant: %s: %s\n", what, std::strerror(errno));
    std::exit(2);
}

void ready()
{
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        fail("write");
}

// Polled, not paused for: the signal may reach another thread than the one waiting.
void waitForTheEnd()
{
    while (!ended)
        ::usleep(20'000);
}

int goDeep(const char* folder)
{
    if (::chdir(folder) != 0)
        fail("chdir");
    const std::size_t levels = PATH_MAX / std::strlen(deepName) + 16;
    for (std::size_t level = 0; level < levels; ++level)
        if (::mkdir(deepName, 0755) != 0 || ::chdir(deepName) != 0)
            fail("mkdir");
    ready();
    waitForTheEnd();
    for (std::size_t level = 0; level < levels; ++level)
        if (::chdir("..") != 0 || ::rmdir(deepName) != 0)
            fail("rmdir");
    return 0;
}

int inThread(const char* folder)
{
    if (::chdir("/") != 0)
        fail("chdir");
    std::thread([folder] {
        if (::unshare(CLONE_FS) != 0 || ::chdir(folder) != 0)
            fail("unshare");
        ready();
        waitForTheEnd();
    }).join();
    return 0;
}

int throughBindMount(const char* folder, const char* alias, const char* sub)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount(folder, alias, nullptr, MS_BIND, nullptr) != 0)
        fail("mount");
    if (::chdir((std::string(alias) + "/" + sub).c_str()) != 0)
        fail("chdir");
    ready();
    waitForTheEnd();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, onEnd);
    const int first = 1;
    if (argc < first + 2)
        return 64;
    const std::string mode = argv[first];
    const char* folder = argv[first + 1];
    if (mode == "deep")
        return goDeep(folder);
    if (mode == "thread")
        return inThread(folder);
    if (mode == "bind" && argc >= first + 4)
        return throughBindMount(folder, argv[first + 2], argv[first + 3]);
    if (mode == "not-dumpable" && ::prctl(PR_SET_DUMPABLE, 0) != 0)
        fail("prctl");
    if (mode != "cwd" && mode != "not-dumpable")
        return 64;
    if (::chdir(folder) != 0)
        fail("chdir");
    ready();
    waitForTheEnd();
    return 0;
}
