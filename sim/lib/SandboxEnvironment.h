#pragma once

#include "SandboxPaths.h"

#include <sys/types.h>

#include <map>
#include <string>

namespace corvane::sim {

// The environment launchd gives the processes it starts: a login-like set for the simulated home,
// the sandbox key, and the sanitizer settings of a sanitized build.
std::map<std::string, std::string> serviceEnvironment(const SandboxPaths& sandbox, uid_t uid);

// The environment the application under test runs with on this machine: the simulated home and
// XDG folders, and the stand-ins for launchctl and gh.
std::map<std::string, std::string> applicationEnvironment(const SandboxPaths& sandbox);

} // namespace corvane::sim
