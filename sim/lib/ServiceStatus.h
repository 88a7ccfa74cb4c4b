#pragma once

#include "SandboxPaths.h"
#include "ServiceDefinition.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::sim {

// What the simulated launchd knows of one loaded service. The service's supervisor keeps it up to
// date in a small file that `launchctl print` reads.
struct ServiceStatus {
    std::filesystem::path plist;
    ServiceDefinition definition;
    bool running = false;
    pid_t pid = 0; // the supervisor's pid while the program runs
    std::int64_t runs = 0;
    std::optional<int> lastExitCode;
    std::optional<int> lastSignal;
};

// A label launchd may store under its own name: not empty, no "/", not "." or "..".
bool isStorableLabel(const std::string& label);
std::filesystem::path serviceStatusPath(const SandboxPaths& sandbox, uid_t uid, const std::string& label);
void writeServiceStatus(const SandboxPaths& sandbox, uid_t uid, const ServiceStatus& status);
std::optional<ServiceStatus> readServiceStatus(const SandboxPaths& sandbox, uid_t uid, const std::string& label);
void removeServiceStatus(const SandboxPaths& sandbox, uid_t uid, const std::string& label);

} // namespace corvane::sim
