#pragma once

#include "filesystem/FileIdentity.h"
#include "process/ProcessInfoSnapshot.h"
#include "process/ProcessesInsideFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The question whether one item of a runner folder may be deleted right now.
struct CleanupCheckInput {
    std::filesystem::path targetURL; // the item to delete
    std::filesystem::path rootURL; // the runner folder
    std::string workFolderName; // from ".runner"
    std::optional<FileIdentity> expectedIdentity; // the runner folder's identity when it was found
    std::vector<ProcessInfoSnapshot> processes; // read just before the check; their executables count
    bool serviceStopped = false; // the caller stopped the runner's service, or found it not running
    // Who works inside the folder of `expectedIdentity`, asked of the process table just before the
    // check; unknown refuses.
    ProcessesInsideFolder processesInside = ProcessesInsideFolder::unknown();

    bool operator==(const CleanupCheckInput&) const = default;
};

} // namespace corvane
