/*
 * Moves the slow readings of the machine to the shared thread pool and hands back futures, with
 * each job holding its own reference to the collaborators so that they outlive the caller if need
 * be.
 */
#include "model/BackgroundWork.h"

#include "discovery/RunnerDiscovery.h"
#include "disk/DiskUsageMeasurer.h"
#include "services/ServiceManager.h"

#include <QtConcurrent/QtConcurrentRun>

namespace corvane {

QFuture<LocalReading> readLocally(std::shared_ptr<const CoordinatorCollaborators> collaborators,
                                  std::vector<std::filesystem::path> userAddedRoots)
{
    return QtConcurrent::run([collaborators, roots = std::move(userAddedRoots)] {
        LocalReading reading;
        // Processes are read first because discovery works from this same list, which keeps both
        // halves of the reading consistent.
        reading.processes = collaborators->processTable->listProcessesForRefresh();
        reading.discovered = collaborators->discovery->discover(collaborators->serviceManager->definitions(), roots,
                                                                reading.processes);
        return reading;
    });
}

QFuture<std::vector<ProcessInfoSnapshot>> readProcesses(std::shared_ptr<const CoordinatorCollaborators> collaborators)
{
    return QtConcurrent::run([collaborators] { return collaborators->processTable->listProcessesForRefresh(); });
}

} // namespace corvane
