#pragma once

#include "SandboxPaths.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

namespace corvane::sim {

// The sandbox's launchd listens on a UNIX socket in its run folder. Socket paths are limited to
// about a hundred bytes, so both sides address it through /proc/self/fd of the opened folder.
class LaunchdSocketPath {
public:
    explicit LaunchdSocketPath(const SandboxPaths& sandbox);
    ~LaunchdSocketPath();
    LaunchdSocketPath(const LaunchdSocketPath&) = delete;
    LaunchdSocketPath& operator=(const LaunchdSocketPath&) = delete;

    const std::string& shortPath() const { return shortPath_; }
    static std::filesystem::path realPath(const SandboxPaths& sandbox) { return sandbox.runDir() / "launchd.sock"; }

private:
    int folderFd_ = -1;
    std::string shortPath_;
};

// One request and its answer, one JSON line each way. Throws SimError when launchd does not run
// or does not answer within `timeout`.
nlohmann::json launchdRequest(const SandboxPaths& sandbox, const nlohmann::json& request, std::chrono::milliseconds timeout);
bool launchdIsRunning(const SandboxPaths& sandbox);

// Reads one "\n"-terminated line from a socket, waiting at most `timeout`; false on end or time-out.
bool readLine(int fd, std::string& line, std::chrono::milliseconds timeout);
void writeAll(int fd, const std::string& text);

} // namespace corvane::sim
