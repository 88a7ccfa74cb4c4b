#pragma once

#include "process/ProcessInfoSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

namespace corvane {

// Which of the runner's programs run from inside one runner folder, judged by their executables'
// standardised paths. The folder is taken as given: a caller that needs links on its path
// resolved resolves them first.

// True while a runner listener or worker runs from inside the folder.
bool runnerProcessesRunIn(const std::filesystem::path& folder, const std::vector<ProcessInfoSnapshot>& processes);
// The ids of the runner listeners running from inside the folder.
std::set<std::int32_t> runnerListenersIn(const std::filesystem::path& folder,
                                         const std::vector<ProcessInfoSnapshot>& processes);

} // namespace corvane
