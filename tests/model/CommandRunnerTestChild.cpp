// A child program for the command runner's tests: each mode exercises one thing a real program
// does to its parent (floods its pipes, ignores SIGTERM, reads its environment...).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A pipe may take fewer bytes than offered, so this goes on from where the last write stopped. A
// failed write ends the program with 100, which sets it apart from the 98 and 99 returned by
// run().
void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
            std::exit(100);
        data += written;
        size -= std::size_t(written);
    }
}

void writeText(int fd, const std::string& text)
{
    writeAll(fd, text.data(), text.size());
}

// Byte i of a stream is i % 251, so any loss or reordering shows.
int flood(std::size_t outBytes, std::size_t errBytes)
{
    // The streams take turns, one chunk each, so a parent that drains just one of them leaves this
    // program blocked on the other.
    std::vector<char> chunk(65536);
    std::size_t outDone = 0, errDone = 0;
    while (outDone < outBytes || errDone < errBytes) {
        for (auto [fd, done, total] : {std::tuple{1, &outDone, outBytes}, std::tuple{2, &errDone, errBytes}}) {
            // The last chunk is cut to what remains, and a finished stream gets size 0, which
            // writes nothing. For 100000 and 10 bytes the rounds are 65536 and 10, then 34464 and
            // 0.
            const std::size_t size = std::min(chunk.size(), total - *done);
            for (std::size_t i = 0; i < size; ++i)
                chunk[i] = char((*done + i) % 251);
            writeAll(fd, chunk.data(), size);
            *done += size;
        }
    }
    return 0;
}

void onTerm(int)
{
    // Uses plain write, which may be called from a signal handler, unlike stdio. The -1 leaves out
    // the terminating NUL.
    const char message[] = "TERM\n";
    [[maybe_unused]] auto ignored = ::write(2, message, sizeof message - 1);
}

[[noreturn]] void waitForever()
{
    // pause() returns once a handler has run, so without the loop a handled SIGTERM would end the
    // wait.
    for (;;)
        ::pause();
}

int run(const std::string& mode, int argc, char** argv)
{
    if (mode == "flood" && argc == 4)
        return flood(std::stoul(argv[2]), std::stoul(argv[3]));
    if (mode == "exit" && argc == 3) {
        writeText(1, "out");
        writeText(2, "err");
        return std::atoi(argv[2]);
    }
    if (mode == "args") {
        // Each argument goes out with its NUL, so the reader can tell where it ends even when it
        // holds spaces or nothing at all.
        for (int i = 2; i < argc; ++i)
            writeAll(1, argv[i], std::strlen(argv[i]) + 1);
        return 0;
    }
    if (mode == "env") {
        for (char** entry = environ; *entry; ++entry)
            writeAll(1, *entry, std::strlen(*entry) + 1);
        return 0;
    }
    if (mode == "cwd") {
        writeText(1, std::filesystem::current_path().string());
        return 0;
    }
    if (mode == "stdin") {
        std::size_t total = 0;
        char buffer[4096];
        // Ends at end of file or on an error; if standard input stays open and silent, this
        // blocks.
        for (ssize_t got; (got = ::read(0, buffer, sizeof buffer)) > 0;)
            total += std::size_t(got);
        writeText(1, std::to_string(total));
        return 0;
    }
    if (mode == "sleep") {
        writeText(1, std::to_string(::getpid()));
        waitForever();
    }
    if (mode == "ignore-term") {
        ::signal(SIGTERM, onTerm);
        // The pid goes out after the handler is in place, so whoever has read it knows that
        // SIGTERM no longer ends this process.
        writeText(1, std::to_string(::getpid()));
        waitForever();
    }
    if (mode == "flood-with-pid" && argc == 5) { // PIDFILE OUT ERR: writes its pid, then floods
        FILE* pidFile = std::fopen(argv[2], "w");
        if (pidFile == nullptr)
            return 98;
        std::fprintf(pidFile, "%d", int(::getpid()));
        // Closing flushes the pid to disk before the flood starts, so it can be read even if the
        // parent ends this process midway.
        std::fclose(pidFile);
        return flood(std::stoul(argv[3]), std::stoul(argv[4]));
    }
    if (mode == "await-file" && argc == 3) {
        while (!std::filesystem::exists(argv[2]))
            ::usleep(10000);
        writeText(1, "seen");
        return 0;
    }
    // Reached for an unknown mode, or a known one with the wrong number of arguments.
    return 99;
}

} // namespace

int main(int argc, char** argv)
{
    return argc < 2 ? 99 : run(argv[1], argc, argv);
}
