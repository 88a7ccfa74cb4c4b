/*
 * Completes a set of collaborators by filling in each empty function or service manager, leaving
 * what the caller set untouched.
 */
#include "model/CoordinatorCollaborators.h"

#include "services/LaunchdServiceManager.h"
#include "process/ProcessInfoSnapshot.h"

#include <QCoro/QCoroTimer>

namespace corvane {

CoordinatorCollaborators withDefaults(CoordinatorCollaborators collaborators)
{
    if (!collaborators.userAddedRootsProvider)
        collaborators.userAddedRootsProvider = [] { return std::vector<std::filesystem::path>{}; };
    if (!collaborators.stuckThresholdHours)
        collaborators.stuckThresholdHours = [] { return 2.0; };
    if (!collaborators.nowProvider)
        collaborators.nowProvider = [] { return std::chrono::system_clock::now(); };
    if (!collaborators.serviceManager) {
        // The callback holds its own reference to the process table, so the table lives as long as
        // the service manager does. The user id is read when the callback is called, not here, and
        // needs a process table that is set.
        std::shared_ptr<const ProcessTableReading> processTable = collaborators.processTable;
        collaborators.serviceManager = std::make_shared<const LaunchdServiceManager>(
            collaborators.launchAgentsDirectory, collaborators.discoversLaunchAgents, collaborators.launchctlURL,
            [processTable] { return processTable->currentUserID(); });
    }
    if (!collaborators.sleep)
        collaborators.sleep = [](std::chrono::milliseconds duration) { return QCoro::sleepFor(duration); };
    return collaborators;
}


} // namespace corvane
