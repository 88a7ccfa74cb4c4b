#pragma once

#include "github/GhLocations.h"
#include "model/CoordinatorCollaborators.h"
#include "services/SystemdServiceManager.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace corvane {

// Where the live services find the machine's folders and programs (the shell's platform paths).
struct LivePlaces {
    std::filesystem::path homeDirectory;
    std::filesystem::path launchAgentsDirectory;
    std::filesystem::path launchctlURL;
    GitHubCLI::GhLocations gh;
    // Present when systemd runs the runner services; launchd's over the fields above otherwise.
    std::optional<SystemdPlaces> systemd;
};

// The coordinator's live collaborators over one system reader and the live process table. The
// providers (added folders, stuck threshold, clock) are the caller's to set. `commandRunner`
// replaces the live command runner for every command, gh's included (a recording one, say).
CoordinatorCollaborators liveCollaborators(const LivePlaces& places,
                                           std::shared_ptr<CommandRunning> commandRunner = nullptr);

} // namespace corvane
