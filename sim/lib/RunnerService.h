#pragma once

#include "SandboxPaths.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::sim {

// A runner's launch-agent service, as the runner's service script installs it: the plist
// "actions.runner.OWNER-REPO.NAME.plist" in the launch-agents folder (Label, ProgramArguments
// running "runsvc.sh", WorkingDirectory the runner folder, logs under Library/Logs) and the
// runner folder's ".service", one line holding the plist's path.
struct RunnerService {
    std::string label;
    std::filesystem::path plist;
};

// The service the runner folder's ".runner" calls for; throws SimError when it is not configured.
RunnerService runnerServiceFor(const SandboxPaths& sandbox, const std::filesystem::path& runnerRoot);
// Writes the plist and ".service"; throws SimError when the plist already exists.
RunnerService installRunnerService(const SandboxPaths& sandbox, const std::filesystem::path& runnerRoot);
// The plist named by ".service", if the service is installed.
std::optional<std::filesystem::path> installedPlist(const std::filesystem::path& runnerRoot);
// Deletes the plist and ".service" (either may already be gone).
void removeRunnerServiceFiles(const SandboxPaths& sandbox, const std::filesystem::path& runnerRoot);

} // namespace corvane::sim
