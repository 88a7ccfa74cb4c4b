#pragma once

#include "common/Date.h"
#include "discovery/DiscoveredRunner.h"
#include "layout/CleanupSection.h"
#include "model/CoordinatorCollaborators.h"
#include "model/CoordinatorTypes.h"
#include "process/ProcessInfoSnapshot.h"
#include "state/MenuBarStatus.h"
#include "state/RunnerSnapshot.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace corvane {
namespace flows {
struct GitHubPassReporting;
}

struct CoordinatorCaches;
struct DiskMeasurementRequest;
struct DiskUsageCacheEntry;
struct GitHubRunnerState;
class ProcessIndex;
class ResourceSampler;
struct ResourceSample;
namespace flows {
struct RunnerToClean;
}

// The coordinator: the one object that owns all runtime state, runs the refresh cycle and carries
// out every user action. It lives on the user-interface thread and every property is read and
// written there; slow work runs in background tasks whose results come back to that thread, so
// nothing locks. Each observed property notifies through its own signal, and only when its value
// changes. The coordinator has no timer: the shell drives the refresh loops.
//
// The asynchronous operations are coroutines that start at once; a caller may await the task or
// drop it (the operation then runs to its end on its own). None of them throws, and none touches
// the coordinator after it has been destroyed.
class PopoverViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::PopoverViewModel::RunnerList runners READ runners NOTIFY runnersChanged)
    Q_PROPERTY(corvane::Date now READ now NOTIFY nowChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool isMeasuringDisk READ isMeasuringDisk NOTIFY isMeasuringDiskChanged)
    Q_PROPERTY(bool actionInProgress READ actionInProgress NOTIFY actionInProgressChanged)
    Q_PROPERTY(corvane::PopoverViewModel::OptionalText cleanProgressText READ cleanProgressText
                   NOTIFY cleanProgressTextChanged)
    Q_PROPERTY(corvane::PopoverViewModel::GitHubCheckStatus gitHubCheckStatus READ gitHubCheckStatus
                   NOTIFY gitHubCheckStatusChanged)
    Q_PROPERTY(corvane::PopoverViewModel::OptionalResultBanner resultBanner READ resultBanner
                   NOTIFY resultBannerChanged)
    Q_PROPERTY(std::string reinstateLabelsText READ reinstateLabelsText WRITE setReinstateLabelsText
                   NOTIFY reinstateLabelsTextChanged)
    Q_PROPERTY(corvane::PopoverViewModel::Screen screen READ screen WRITE setScreen NOTIFY screenChanged)

public:
    using Screen = coordinator::Screen;
    using ServiceAction = coordinator::ServiceAction;
    using GitHubCheckStatus = coordinator::GitHubCheckStatus;
    using ResultBanner = coordinator::ResultBanner;

    using RunnerList = std::vector<RunnerSnapshot>;
    using OptionalText = std::optional<std::string>;
    using OptionalResultBanner = std::optional<ResultBanner>;

    // Construction does no I/O; the first snapshots appear with the first refresh.
    explicit PopoverViewModel(CoordinatorCollaborators collaborators, QObject* parent = nullptr);
    ~PopoverViewModel() override;

    // --- Observed properties
    // The published snapshots, worst first whenever a rebuild or a GitHub pass set them.
    const RunnerList& runners() const { return runners_; }
    // The time of the last rebuild or GitHub pass; views measure elapsed times against it.
    Date now() const { return now_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool isMeasuringDisk() const { return isMeasuringDisk_; }
    // True from the start to the end of any user action; confirmation screens disable Confirm.
    bool actionInProgress() const { return actionInProgress_; }
    const OptionalText& cleanProgressText() const { return cleanProgressText_; }
    const GitHubCheckStatus& gitHubCheckStatus() const { return gitHubCheckStatus_; }
    const OptionalResultBanner& resultBanner() const { return resultBanner_; }
    const std::string& reinstateLabelsText() const { return reinstateLabelsText_; }
    const Screen& screen() const { return screen_; }

    // --- What the views may set
    void setScreen(const Screen& screen);
    void setReinstateLabelsText(const std::string& text);
    // The banner's close button.
    void clearResultBanner();

    // --- Derived on demand from `runners` and `gitHubCheckStatus`
    RunnerList busyRunners() const;
    // Absent when no busy runner has a CPU value.
    std::optional<double> busyCPUPercentTotal() const;
    std::uint64_t busyMemoryBytesTotal() const;
    // Not busy, no issue, with reclaimable bytes; largest first.
    RunnerList cleanableInactiveRunners() const;
    std::int64_t reclaimableBytesTotal() const;
    // Runners GitHub no longer lists; empty unless the last GitHub pass succeeded.
    RunnerList unregisteredRunners() const;
    std::string gitHubFooterText() const;
    std::optional<std::string> gitHubBannerTitle() const;
    std::optional<std::string> gitHubBannerActionTitle() const;
    // A shell command for the user to run in a terminal to set GitHub access up.
    std::optional<std::string> gitHubSetupCommand() const;
    // The threshold the published order used, read from the settings at every call.
    double stuckThresholdHours() const;
    MenuBarStatus menuBarStatus() const;

    // --- The refresh cycle
    // Everything: discovery, a rebuild, then the launchd, GitHub and disk passes side by side and a
    // final rebuild. Skipped when the previous one started less than 15 seconds ago.
    QCoro::Task<> fullRefresh();
    // Discovery, process sampling and a rebuild from the caches.
    QCoro::Task<> lightRefresh();
    // Builds and publishes `runners` from one discovery result and one process list, synchronously;
    // `measureDisk` allows measuring stale disk usage right here on the calling thread.
    void rebuildSnapshots(const std::vector<ProcessInfoSnapshot>& processes,
                          const std::vector<DiscoveredRunner>& discovered, Date at, bool measureDisk);
    // Lists the processes, discovers and rebuilds with disk measurement, all synchronously: after a
    // user action and after the user added a runner folder, so the change shows at once.
    void rebuildNow();
    QCoro::Task<> refreshLaunchdStatuses();
    QCoro::Task<> measureStaleDiskUsage();
    QCoro::Task<> recheckGitHub();
    // Reads, off this thread, since when each stopped runner has been offline (its logs' last write).
    QCoro::Task<> readOfflineTimes();

    // --- User actions; each ends with one result banner and the popover screen
    QCoro::Task<> performServiceAction(RunnerSnapshot runner, ServiceAction action);
    QCoro::Task<> clean(RunnerList runners, std::set<CleanupSection> sections);
    // The clean of the inactive runners: each gives its work files (and its old logs when
    // included); one that cannot be paused keeps its work files, and one that would free nothing
    // is left out rather than paused for nothing.
    QCoro::Task<> cleanInactive(RunnerList runners, bool includeOldLogs);
    QCoro::Task<> remove(RunnerSnapshot runner);
    // Fills the labels field and opens the reinstate confirmation.
    void beginReinstate(const RunnerSnapshot& runner);
    QCoro::Task<> reinstate(RunnerSnapshot runner);
    void showResult(const std::string& message, bool isError);

    // The words of the texts that name the platform, for the views and the command line.
    const PlatformTexts& platformTexts() const { return collaborators_->platformTexts; }

    // What the coordinator remembers between refreshes (for the command-line front end and tests).
    const CoordinatorCaches& caches() const { return *caches_; }

signals:
    void runnersChanged();
    void nowChanged();
    void isRefreshingChanged();
    void isMeasuringDiskChanged();
    void actionInProgressChanged();
    void cleanProgressTextChanged();
    void gitHubCheckStatusChanged();
    void resultBannerChanged();
    void reinstateLabelsTextChanged();
    void screenChanged();
    // A full refresh that ran (not skipped) published its last rebuild: a complete picture.
    void fullRefreshFinished();

private:
    void setRunners(RunnerList runners);
    void setNow(Date now);
    void setIsRefreshing(bool value);
    void setIsMeasuringDisk(bool value);
    void setActionInProgress(bool value);
    void setCleanProgressText(const OptionalText& text);
    void setGitHubCheckStatus(const GitHubCheckStatus& status);
    void setResultBanner(const OptionalResultBanner& banner);

    // Refresh cycle
    RunnerSnapshot snapshotForRebuild(const DiscoveredRunner& runner, const ProcessIndex& processes, Date at,
                                      bool measureDisk);
    std::optional<DiskUsageCacheEntry> diskUsageForRebuild(const DiscoveredRunner& runner, const ResourceSample& sample,
                                                           Date at, bool measureDisk);
    // Waits for what is left of the minimum span between a full refresh's two readings of the
    // processes, counted from its first; at once when no runner is busy.
    QCoro::Task<> completeCpuSamplingInterval(Date firstReadingAt);
    std::vector<DiskMeasurementRequest> staleDiskUsageCandidates(Date at) const;
    void publishCachedDiskUsage();
    // The cached offline time while the runner is offline; forgotten as soon as it is not.
    std::optional<Date> offlineSinceForRebuild(const std::string& id, const LocalRunnerState& state);

    // GitHub pass
    void publishMergedGitHubCaches(Date at);
    // A job the light refresh sees start gets its title at once: one jobs request for each
    // repository with a busy runner whose job GitHub was not asked about yet.
    QCoro::Task<> askTitlesOfNewJobs();
    // What the GitHub flows tell the coordinator while they run: right before a repository's jobs
    // are asked for, its busy runners' jobs count as asked about; once it is gone, they stop.
    flows::GitHubPassReporting gitHubPassReporting();

    // User actions
    void finishAction();
    // Runs the clean flow over the runners and applies what it did.
    QCoro::Task<> cleanEach(std::vector<flows::RunnerToClean> order);
    // GitHub still has a runner a removal or a reinstate took for dropped: it shows so at once.
    void showStillRegistered(const std::string& runnerID, GitHubRunnerState state);

    std::shared_ptr<const CoordinatorCollaborators> collaborators_;

    RunnerList runners_;
    Date now_;
    bool isRefreshing_ = false;
    bool isMeasuringDisk_ = false;
    bool actionInProgress_ = false;
    OptionalText cleanProgressText_;
    GitHubCheckStatus gitHubCheckStatus_;
    OptionalResultBanner resultBanner_;
    std::string reinstateLabelsText_;
    Screen screen_;

    std::unique_ptr<ResourceSampler> sampler_;
    std::unique_ptr<CoordinatorCaches> caches_;
    // Disk measurement runs here, one runner at a time at low priority, apart from the pool that
    // lists processes and deletes clean items.
    std::unique_ptr<QThreadPool> diskPool_;
};

} // namespace corvane
