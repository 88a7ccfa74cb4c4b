#pragma once

#include "filesystem/FileIdentity.h"
#include "github/GitHubRunnerState.h"
#include "process/ProcessInfoSnapshot.h"
#include "process/ProcessesInsideFolder.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane {

// The question whether a dropped runner's whole folder may be moved to the Trash right now.
struct RemovalCheckInput {
    std::filesystem::path rootURL; // the runner folder
    std::optional<FileIdentity> expectedIdentity; // absent when it was unreadable at discovery
    std::filesystem::path homeDirectory;
    GitHubRunnerState gitHubState; // what GitHub last said about the runner
    bool serviceInstalled = true; // the runner's launch-agent service is still installed
    std::vector<ProcessInfoSnapshot> processes; // read just before the check; their executables count
    // Who works inside the folder (by its identity), asked of the process table just before the
    // check; unknown refuses.
    ProcessesInsideFolder processesInside = ProcessesInsideFolder::unknown();

    bool operator==(const RemovalCheckInput&) const = default;
};

} // namespace corvane
