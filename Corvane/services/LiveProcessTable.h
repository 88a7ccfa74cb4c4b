#pragma once

#include "process/ProcessInfoSnapshot.h"

namespace corvane {

// The live process table: the current user's processes and every user's runner listeners.
// Stateless; may be called from any thread at the same time.
class LiveProcessTable : public ProcessTableReading {
public:
    std::uint32_t currentUserID() const override;
    std::vector<ProcessInfoSnapshot> listProcesses() const override;
    // Skips one link read per process of the user: about a fifth of the reading.
    std::vector<ProcessInfoSnapshot> listProcessesWithoutWorkingDirectories() const override;

private:
    std::vector<ProcessInfoSnapshot> list(bool withWorkingDirectories) const;
};

} // namespace corvane
