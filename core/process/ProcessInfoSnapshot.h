#pragma once

#include "common/Date.h"
#include "filesystem/FileIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct ProcessesInsideFolder;

// One process as read from the process table.
struct ProcessInfoSnapshot {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::uint32_t uid = 0;
    Date startTime;
    double cpuTimeSeconds = 0; // user + system; 0 when unreadable
    std::uint64_t footprintBytes = 0; // 0 when unreadable
    std::string executablePath; // "" when unreadable
    std::optional<std::string> workingDirectory; // absent when unreadable or empty

    bool operator==(const ProcessInfoSnapshot&) const = default;
};

// The process table, abstract so that discovery, sampling and the guards can run on fixed lists.
// Implementations hold no mutable state and may be called from any thread.
class ProcessTableReading {
public:
    virtual ~ProcessTableReading() = default;
    virtual std::uint32_t currentUserID() const = 0;
    // Read fresh on every call, in the platform's order; never fails.
    virtual std::vector<ProcessInfoSnapshot> listProcesses() const = 0;
    // The same with less in it, for the refresh cycle, which reads the table every few seconds:
    // no working directory (only the deletion guards ask where a process works), and the
    // executable path only of the runner's programs (RunnerFolderLayout::isRunnerProgramName),
    // the only ones discovery and sampling look at. An implementation may list everything.
    virtual std::vector<ProcessInfoSnapshot> listProcessesForRefresh() const { return listProcesses(); }
    // For the deletion guards only: the processes of any user working inside the folder with this
    // identity. A table that cannot judge by identity answers "unknown" (the default), which
    // refuses every deletion.
    virtual ProcessesInsideFolder processesWorkingInside(const FileIdentity& folder) const;
};

} // namespace corvane
