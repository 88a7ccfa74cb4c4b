#pragma once

#include "process/ProcessInfoSnapshot.h"

namespace corvane {

// The live process table: the current user's processes and every user's runner listeners.
// Stateless; may be called from any thread at the same time.
class LiveProcessTable : public ProcessTableReading {
public:
    std::uint32_t currentUserID() const override;
    std::vector<ProcessInfoSnapshot> listProcesses() const override;
    // Skips both link reads of every process of the user but the runner's programs.
    std::vector<ProcessInfoSnapshot> listProcessesForRefresh() const override;

private:
    enum class Reading { full, forRefresh };
    std::vector<ProcessInfoSnapshot> list(Reading reading) const;
};

} // namespace corvane
