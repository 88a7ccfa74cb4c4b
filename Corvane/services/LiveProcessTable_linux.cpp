#include "services/LiveProcessTable.h"

#include <unistd.h>

namespace corvane {

std::uint32_t LiveProcessTable::currentUserID() const { return getuid(); }

std::vector<ProcessInfoSnapshot> LiveProcessTable::listProcesses() const { return {}; }

} // namespace corvane
