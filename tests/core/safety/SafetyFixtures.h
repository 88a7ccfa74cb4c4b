#pragma once

#include "process/ProcessInfoSnapshot.h"

#include <optional>
#include <string>

namespace corvane::testing {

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

// How a row's expected identity relates to the folder's real one.
enum class IdentityCase { matching, absent, changed };

} // namespace corvane::testing
