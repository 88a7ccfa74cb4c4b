#pragma once

#include "SandboxPaths.h"
#include "ServiceDefinition.h"

#include <sys/types.h>

#include <filesystem>

namespace corvane::sim {

// The small process that is one service's pid: it starts the program in its working directory,
// restarts it after a short back-off when it exits (counting runs and keeping the last exit
// status), and on SIGTERM ends its whole process group and every descendant, then exits.
// Called in a child the simulated launchd forked; writes one byte to `readyFd` once the program
// started. Never returns.
[[noreturn]] void superviseService(const SandboxPaths& sandbox, uid_t uid, const std::filesystem::path& plist,
                                   const ServiceDefinition& definition, int readyFd);

} // namespace corvane::sim
