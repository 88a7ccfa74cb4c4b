#pragma once

#include "discovery/DiscoveredRunner.h"
#include "filesystem/FileIdentity.h"
#include "model/CoordinatorCaches.h"
#include "model/CoordinatorCollaborators.h"
#include "process/ProcessInfoSnapshot.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// One reading of the machine: the process list, then discovery.
struct LocalReading {
    std::vector<ProcessInfoSnapshot> processes;
    std::vector<DiscoveredRunner> discovered;
};

// A runner whose disk usage is to be measured, and the outcome.
struct DiskMeasurementRequest {
    std::string id;
    std::filesystem::path rootURL;
    std::string workFolderName;
    std::optional<FileIdentity> identity; // the folder's as discovery found it; none: never shared
};
using DiskMeasurement = std::pair<std::string, DiskUsageCacheEntry>;

// Reads the process list and discovers the runners from it on the shared pool, off the calling thread;
// neither discovery nor sampling looks at working directories, so they are not read.
// The added folders are read by the caller on its own thread and passed in.
QFuture<LocalReading> readLocally(std::shared_ptr<const CoordinatorCollaborators> collaborators,
                                  std::vector<std::filesystem::path> userAddedRoots);

// The process list as the refresh cycle reads it, on the shared pool.
QFuture<std::vector<ProcessInfoSnapshot>> readProcesses(std::shared_ptr<const CoordinatorCollaborators> collaborators);

// Waits for the future and moves its result out. Awaiting a QFuture itself copies the result,
// which for a whole reading is a copy of every process on the user-interface thread.
template <class T>
QCoro::Task<T> takeWhenFinished(QFuture<T> future)
{
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

} // namespace corvane
