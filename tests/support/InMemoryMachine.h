#pragma once

#include "FixedProcessTable.h"
#include "GuardedInMemoryRemover.h"
#include "InMemoryFileSystem.h"
#include "ScriptedCommandRunner.h"
#include "ScriptedGitHubClient.h"
#include "model/CoordinatorCollaborators.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace corvane::testing {

// A machine held in memory for a coordinator to work on: its files, its processes, a scripted
// launchctl and gh, and a remover that runs the real guards over the files. The harnesses of the
// coordinator, the views and the application build on it.
struct InMemoryMachine {
    explicit InMemoryMachine(std::uint32_t userID) : processes(std::make_shared<FixedProcessTable>(userID)) {}

    // The coordinator's discovery, measurer, readers, command runner, GitHub client and remover
    // over this machine, for a user whose home is `home` with launch agents in
    // home/Library/LaunchAgents and launchd's program at /bin/launchctl. The providers (added
    // folders, threshold, clock) are left empty.
    CoordinatorCollaborators collaborators(const std::filesystem::path& home) const;

    static std::filesystem::path launchAgentsOf(const std::filesystem::path& home) { return home / "Library/LaunchAgents"; }
    // "actions.runner.<owner>-<repo>.<name>", as svc.sh names a runner's service; an organisation
    // runner (no repository) counts as owner "octo".
    static std::string launchAgentLabel(const std::string& repo, const std::string& name);

    std::shared_ptr<InMemoryFileSystem> files = std::make_shared<InMemoryFileSystem>();
    std::shared_ptr<FixedProcessTable> processes;
    std::shared_ptr<ScriptedCommandRunner> commands = std::make_shared<ScriptedCommandRunner>();
    std::shared_ptr<ScriptedGitHubClient> gitHub = std::make_shared<ScriptedGitHubClient>();
    std::shared_ptr<GuardedInMemoryRemover> remover = std::make_shared<GuardedInMemoryRemover>(*files);
};

} // namespace corvane::testing
