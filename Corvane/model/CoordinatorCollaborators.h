#pragma once

#include "common/Date.h"
#include "state/PlatformTexts.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class CommandRunning;
class DiskUsageCacheStore;
class DiskUsageMeasurer;
class FileRemoving;
class FileSystemReader;
class GitHubClientProtocol;
class ProcessTableReading;
class RunnerDiscovery;
class ServiceManager;

// Everything the coordinator works through, injected so that it runs against fakes in tests and
// against the live services in the application. The readers, the measurer and the discovery hold
// no mutable state and are used from background threads too; shared ownership keeps them alive
// for work still in flight when the coordinator goes away.
struct CoordinatorCollaborators {
    std::shared_ptr<const RunnerDiscovery> discovery;
    std::shared_ptr<const DiskUsageMeasurer> diskMeasurer;
    std::shared_ptr<const FileSystemReader> fileReader;
    std::shared_ptr<const ProcessTableReading> processTable;
    std::shared_ptr<GitHubClientProtocol> gitHubClient;
    std::shared_ptr<CommandRunning> commandRunner;
    std::shared_ptr<const FileRemoving> fileRemover;

    // The machine's service manager. When empty, launchd's over the launch-agents folder, whether
    // runners are looked for there, and launchctl.
    std::shared_ptr<const ServiceManager> serviceManager;
    // The per-user launch-agents folder, where launchd's plists are.
    std::filesystem::path launchAgentsDirectory;
    bool discoversLaunchAgents = true;
    std::filesystem::path homeDirectory;
    // launchd's program (where the shell's platform paths say it is).
    std::filesystem::path launchctlURL;

    // The words of the texts that name the platform ("this Mac", gh's install command, ...).
    PlatformTexts platformTexts;
    // Disk measurements shared with the other runs of the application and corvanectl; none: this
    // run's own only. With `reuseStoredDiskUsage` false every stale folder is measured anew, and the
    // result is still shared.
    std::shared_ptr<const DiskUsageCacheStore> diskUsageStore;
    bool reuseStoredDiskUsage = true;
    // While a runner is busy, a full refresh's two readings of the processes lie at least this far
    // apart, so its CPU figures are rates over a span that means something. Zero: no wait (the
    // application samples every few seconds anyway).
    std::chrono::milliseconds minimumCpuSamplingInterval{0};

    // Called at every use. Empty functions fall back to: no added folders, 2 hours, the system clock.
    std::function<std::vector<std::filesystem::path>()> userAddedRootsProvider;
    std::function<double()> stuckThresholdHours;
    std::function<Date()> nowProvider;
    // The pause between two reads of the process table while a clean waits for a runner to stop;
    // empty: a QCoro timer. Tests pass one that returns at once.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
};

// The collaborators with what was left empty filled in: no added folders, 2 hours, the system
// clock, launchd's service manager over the three fields above, a QCoro timer.
CoordinatorCollaborators withDefaults(CoordinatorCollaborators collaborators);

// A discovery over the two readers that keeps them alive as long as it lives.
std::shared_ptr<const RunnerDiscovery> makeRunnerDiscovery(std::shared_ptr<const FileSystemReader> fileReader,
                                                           std::shared_ptr<const ProcessTableReading> processTable);
// A disk measurer over the reader that keeps it alive as long as it lives.
std::shared_ptr<const DiskUsageMeasurer> makeDiskUsageMeasurer(std::shared_ptr<const FileSystemReader> fileReader);

} // namespace corvane
