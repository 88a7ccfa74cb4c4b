#pragma once

#include "layout/CleanupSection.h"
#include "model/CoordinatorTypes.h"
#include "model/flows/CleanSteps.h"
#include "state/RunnerSnapshot.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane {
struct CoordinatorCollaborators;
}

namespace corvane::flows {

// One runner to clean and what to clean of it.
struct RunnerToClean {
    RunnerSnapshot runner;
    std::set<CleanupSection> sections;
};
using CleanOrder = std::vector<RunnerToClean>;

// Each runner with the same sections.
CleanOrder cleanOrder(std::vector<RunnerSnapshot> runners, const std::set<CleanupSection>& sections);
// The clean of the inactive runners: each gives its work files (and its old logs when included);
// one that cannot be paused keeps its work files, and one that would free nothing is left out
// rather than paused for nothing.
CleanOrder inactiveCleanOrder(std::vector<RunnerSnapshot> runners, bool includeOldLogs);

// How a clean reaches whoever started it while it runs. Either may be left empty.
struct CleanReporting {
    // The step under way, in words ("Stopping idle-1 (1/2)").
    std::function<void(std::string)> progress;
    // False once whoever asked has gone away: no further item is deleted and no further runner
    // stopped, but a service the clean stopped is still started again.
    std::function<bool()> wanted;
};

// What a clean did. Every clean leaves the measured disk usage stale, also one that freed nothing:
// whoever applies it forgets the measurements and rebuilds.
struct CleanOutcome {
    CleanTally tally;
    coordinator::ResultBanner banner;
};

// Cleans the runners one after the other: an idle runner under its own service is stopped, the
// clean waits until no runner program runs in the folder, deletes the planned items one at a time
// under the cleanup guard, and starts the service again, waiting until its listener is back.
QCoro::Task<CleanOutcome> clean(std::shared_ptr<const CoordinatorCollaborators> collaborators, CleanOrder order,
                                CleanReporting reporting);

} // namespace corvane::flows
