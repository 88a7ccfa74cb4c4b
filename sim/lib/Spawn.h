#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim {

// How to start one child process: fork, then in the child set it up and exec. Never a shell.
struct SpawnSpec {
    std::vector<std::string> argv;         // argv[0] is the program's path
    std::filesystem::path workingDirectory; // empty: inherit
    std::map<std::string, std::string> environment; // the child's whole environment
    std::filesystem::path stdoutPath;       // appended to; empty: /dev/null
    std::filesystem::path stderrPath;       // appended to; empty: /dev/null
    bool inheritOutput = false;             // keep the parent's stdout and stderr instead
    int stdinFd = -1;                       // -1: /dev/null
    bool newSession = false;                // setsid(): its own session and process group
    std::optional<uid_t> uid;               // run as another user (needs root)
    std::optional<gid_t> gid;
    int parentDeathSignal = 0;              // sent to the child when its parent ends; 0: none
};

// Starts the child and returns its pid; throws SimError when fork fails. A child that cannot exec
// ends with exit code 127.
pid_t spawnProcess(const SpawnSpec& spec);

// The current process's environment as a map.
std::map<std::string, std::string> currentEnvironment();

// The exit status as the shell reports it: the code, or 128 + the signal.
int shellStatus(int waitStatus);

// Waits until `child` ends, passing SIGTERM on to it for every signal but SIGCHLD that arrives on
// `signalFd` (see watchSignals), and returns its status as the shell reports it; without a child
// (0), waits for such a signal and returns 0.
int waitForCommand(pid_t child, int signalFd);

} // namespace corvane::sim
