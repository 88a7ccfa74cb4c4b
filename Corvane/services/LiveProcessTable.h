#pragma once

#include "process/ProcessInfoSnapshot.h"

namespace corvane {

// The live process table: the current user's processes and every user's runner listeners; for
// the deletion guards, every process whose working folder it can judge. Stateless; may be called
// from any thread at the same time.
class LiveProcessTable : public ProcessTableReading {
public:
    std::uint32_t currentUserID() const override;
    std::vector<ProcessInfoSnapshot> listProcesses() const override;
    // Skips both link reads of every process of the user but the runner's programs.
    std::vector<ProcessInfoSnapshot> listProcessesForRefresh() const override;
    // Walks up from every thread's working folder, comparing device and inode with the folder's:
    // exact whatever the length of the path or the way (a bind mount) the process reached it. A
    // process is judged when its working folder can be opened: any process as root (but one with
    // rights beyond root's own), the user's own otherwise; one of the user's own that cannot be (a
    // program that is not dumpable) leaves the answer incomplete. Costs an open and a stat per
    // thread and per folder on the way up, each folder walked once per call; meant for the guards,
    // not for the refresh cycle.
    ProcessesInsideFolder processesWorkingInside(const FileIdentity& folder) const override;
};

} // namespace corvane
