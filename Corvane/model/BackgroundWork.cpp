#include "model/BackgroundWork.h"

#include "discovery/RunnerDiscovery.h"
#include "disk/DiskUsageMeasurer.h"
#include "services/ServiceManager.h"

#include <QtConcurrent/QtConcurrentRun>

namespace corvane {

std::vector<DiskMeasurement> measureEach(const CoordinatorCollaborators& collaborators,
                                         const std::vector<DiskMeasurementRequest>& requests)
{
    std::vector<DiskMeasurement> results;
    for (const DiskMeasurementRequest& request : requests) {
        try {
            results.emplace_back(request.id, collaborators.diskMeasurer->measure(request.rootURL, request.workFolderName));
        } catch (const std::exception&) {
            // dropped: the previous entry stays
        }
    }
    return results;
}

QFuture<LocalReading> readLocally(std::shared_ptr<const CoordinatorCollaborators> collaborators,
                                  std::vector<std::filesystem::path> userAddedRoots)
{
    return QtConcurrent::run([collaborators, roots = std::move(userAddedRoots)] {
        LocalReading reading;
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
