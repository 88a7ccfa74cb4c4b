#pragma once

#include "process/ProcessInfoSnapshot.h"
#include "process/ProcessesInsideFolder.h"

#include <optional>
#include <string>

namespace corvane::testing {

// The user's home on the machines the guards are tested on.
inline const std::string home = "/home/u";

// A process record with only the two facts the guards look at.
inline ProcessInfoSnapshot processAt(std::string executablePath, std::optional<std::string> workingDirectory = std::nullopt)
{
    ProcessInfoSnapshot process;
    process.pid = 4242;
    process.ppid = 1;
    process.uid = 501;
    process.executablePath = std::move(executablePath);
    process.workingDirectory = std::move(workingDirectory);
    return process;
}

// What a row's process table says works inside the runner folder.
enum class InsideCase {
    nobody,
    shell, // a shell works inside
    unjudged, // nothing found, but some process could not be judged
    shellAndUnjudged,
    aboutAnotherFolder, // an answer about some other folder
};

inline ProcessesInsideFolder answerFor(InsideCase insideCase, FileIdentity folder)
{
    const std::vector<ProcessInfoSnapshot> shell{processAt("/bin/zsh")};
    switch (insideCase) {
    case InsideCase::nobody: return {folder, {}, true};
    case InsideCase::shell: return {folder, shell, true};
    case InsideCase::unjudged: return {folder, {}, false};
    case InsideCase::shellAndUnjudged: return {folder, shell, false};
    case InsideCase::aboutAnotherFolder: return {FileIdentity{folder.deviceID, folder.fileID + 7}, {}, true};
    }
    return ProcessesInsideFolder::unknown(folder);
}

// How a row's expected identity relates to the folder's real one.
enum class IdentityCase { matching, absent, changed };

} // namespace corvane::testing
