// The refresh cycle: rebuilding the snapshots, the light and the full refresh, and the disk pass.
#include "model/PopoverViewModel.h"

#include "disk/DiskUsageMeasurer.h"
#include "discovery/RunnerDiscovery.h"
#include "filesystem/Paths.h"
#include "layout/RunnerNames.h"
#include "model/BackgroundWork.h"
#include "model/CoordinatorCaches.h"
#include "model/SharedDiskUsage.h"
#include "process/ProcessIndex.h"
#include "process/ResourceSampler.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace corvane {
namespace {

// An entry exactly 600 seconds old is already stale, both for a rebuild and for the disk pass; the
// two comparisons must stay complementary.
constexpr double diskCacheFreshSeconds = 600;
constexpr double fullRefreshMinimumIntervalSeconds = 15;

// The name also reaches the disk pass through the snapshot's workFolderName, so both ways of
// measuring look at the same folder.
std::string workFolderOf(const DiscoveredRunner& runner)
{
    return runner.config ? runner.config->workFolder : std::string(RunnerFolderLayout::defaultWorkFolderName);
}

} // namespace

std::shared_ptr<const DiskUsageMeasurer> makeDiskUsageMeasurer(std::shared_ptr<const FileSystemReader> fileReader)
{
    auto* measurer = new DiskUsageMeasurer(*fileReader);
    // The measurer is built on a reference to the reader, so the deleter's capture keeps the
    // reader alive until the measurer is deleted.
    return std::shared_ptr<const DiskUsageMeasurer>(measurer,
                                                    [fileReader](const DiskUsageMeasurer* owned) { delete owned; });
}

// Prefers a fresh cache entry, then a new measurement, then a stale entry. At 12:00 an entry from
// 11:55 (300 seconds) is returned as it is. One from 11:45 (900 seconds) is replaced only if the
// runner is idle and measuring is allowed; otherwise it is still returned, so the views keep a
// figure until the disk pass renews it.
std::optional<DiskUsageCacheEntry> PopoverViewModel::diskUsageForRebuild(const DiscoveredRunner& runner,
                                                                         const ResourceSample& sample, Date at,
                                                                         bool measureDisk)
{
    if (runner.issue)
        return std::nullopt;
    auto entry = CoordinatorCaches::lookUp(caches_->diskUsage, runner.id);
    if (entry && secondsBetween(entry->measuredAt, at) < diskCacheFreshSeconds)
        return entry;
    // Busy runners are never measured: their work folder is changing under the job.
    if (sample.localState.isBusy() || !measureDisk)
        return entry;
    try {
        DiskUsageBreakdown usage = collaborators_->diskMeasurer->measure(runner.rootURL, workFolderOf(runner));
        caches_->diskUsage[runner.id] = DiskUsageCacheEntry{at, usage};
        shareMeasurement(*collaborators_, {runner.id, runner.rootURL, workFolderOf(runner), runner.identity}, usage, at);
        return caches_->diskUsage[runner.id];
    } catch (const std::exception&) {
        // This snapshot goes without a disk figure, but the next rebuild that does not measure
        // returns the cached entry again.
        return std::nullopt; // the older entry stays in the cache
    }
}

// Joins what discovery found and a new process sample with the cached results of the slower
// passes. It waits for none of them: what a pass has not delivered yet is simply absent from the
// snapshot.
RunnerSnapshot PopoverViewModel::snapshotForRebuild(const DiscoveredRunner& runner, const ProcessIndex& processes,
                                                    Date at, bool measureDisk)
{
    // Job titles are matched to runners by this ID. A runner whose config is missing keeps the ID
    // cached earlier.
    if (runner.config)
        caches_->agentIDsByRunnerID[runner.id] = runner.config->agentID;
    // In a full refresh the first rebuild sees the status of an earlier launchd pass, and the
    // closing one sees what the pass in between stored.
    const std::optional<LaunchdStatus> status = CoordinatorCaches::lookUp(caches_->launchdStatus, runner.id);
    const ResourceSample sample = sampler_->sample(
        RunnerSamplingTarget{runner.id, runner.resolvedRootURL, runner.service.has_value(),
                             status ? status->pid : std::nullopt},
        processes, at);

    RunnerSnapshot snapshot;
    snapshot.id = runner.id;
    snapshot.name = runner.config ? runner.config->agentName : paths::lastPathComponent(runner.rootURL);
    snapshot.repoSlug = runner.config ? runner.config->repoSlug() : std::nullopt;
    snapshot.rootURL = runner.rootURL;
    snapshot.localState = sample.localState;
    snapshot.issue = runner.issue;
    snapshot.startedByHand = sample.startedByHand;
    snapshot.crashLooping = status && status->isCrashLooping();
    snapshot.cpuPercent = sample.cpuPercent;
    snapshot.memoryBytes = sample.memoryBytes;
    snapshot.processCount = sample.processCount;
    snapshot.cpuHistory = sample.cpuHistory;
    if (auto disk = diskUsageForRebuild(runner, sample, at, measureDisk)) {
        snapshot.diskUsage = disk->usage;
        snapshot.diskUsageMeasuredAt = disk->measuredAt;
    }
    snapshot.jobTitle = CoordinatorCaches::lookUp(caches_->jobTitles, runner.id);
    snapshot.launchAgentLabel = runner.service ? std::optional(runner.service->label) : std::nullopt;
    snapshot.service = runner.service;
    snapshot.workFolderName = workFolderOf(runner);
    snapshot.identity = runner.identity;
    snapshot.isRegisteredOnGitHub = caches_->registration(runner.id);
    snapshot.ephemeral = runner.config && runner.config->ephemeral;
    snapshot.offlineSince = offlineSinceForRebuild(runner.id, sample.localState);
    return snapshot;
}

void PopoverViewModel::rebuildSnapshots(const std::vector<ProcessInfoSnapshot>& processes,
                                        const std::vector<DiscoveredRunner>& discovered, Date at, bool measureDisk)
{
    setIsRefreshing(true);
    setNow(at);
    // The old stamp moves down as the new one goes in: with the last rebuild at 10:00 and this one
    // at 10:01, previous becomes 10:00 and last 10:01.
    caches_->previousRebuildAt = std::exchange(caches_->lastRebuildAt, at);
    // Indexed once: every runner is sampled from the same reading.
    const ProcessIndex index(processes);
    // Built anew each time, so a runner that discovery no longer reports drops out of the list;
    // its cache entries are not removed here.
    RunnerList snapshots;
    snapshots.reserve(discovered.size());
    for (const DiscoveredRunner& runner : discovered)
        snapshots.push_back(snapshotForRebuild(runner, index, at, measureDisk));
    setRunners(RunnerSnapshot::sortedWorstFirst(snapshots, at, stuckThresholdHours()));
    setIsRefreshing(false);
}

QCoro::Task<> PopoverViewModel::lightRefresh()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    const Date at = c->nowProvider();
    const LocalReading reading = co_await takeWhenFinished(readLocally(c, c->userAddedRootsProvider()));
    if (!self)
        co_return;
    rebuildSnapshots(reading.processes, reading.discovered, at, false);
    // Must follow the rebuild, which puts the newly busy runners into runners_. No member is
    // touched afterwards, so self needs no further test.
    co_await askTitlesOfNewJobs();
}

// Publishes twice. The first rebuild shows the local facts quickly and gives the passes a list to
// work on; the last one brings in what they cached, together with a later process reading.
QCoro::Task<> PopoverViewModel::fullRefresh()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    const Date at = c->nowProvider();
    // Checked and set before the first wait, so two overlapping full refreshes cannot both run.
    if (caches_->lastFullRefreshAt && secondsBetween(*caches_->lastFullRefreshAt, at) < fullRefreshMinimumIntervalSeconds)
        co_return;
    // A skipped refresh leaves this stamp alone, so calls every 5 seconds after a start at 0 are
    // skipped at 5 and 10 and run at 15, rather than being put off for good.
    caches_->lastFullRefreshAt = at;

    const LocalReading reading = co_await takeWhenFinished(readLocally(c, c->userAddedRootsProvider()));
    if (!self)
        co_return;
    rebuildSnapshots(reading.processes, reading.discovered, at, false);

    // The three passes start at once and run side by side; each guards the coordinator itself.
    QCoro::Task<> launchd = refreshLaunchdStatuses();
    QCoro::Task<> gitHub = recheckGitHub();
    QCoro::Task<> disk = measureStaleDiskUsage();
    QCoro::Task<> offline = readOfflineTimes();
    // All passes are already running, so awaiting them in turn takes only as long as the slowest.
    // Each must have ended before the last rebuild, or its results would miss it.
    co_await launchd;
    co_await gitHub;
    co_await disk;
    co_await offline;
    // One test after all these waits is enough, because nothing between them touches the
    // coordinator.
    if (!self)
        co_return;
    co_await completeCpuSamplingInterval(at);
    if (!self)
        co_return;

    // Only the processes are read again; the discovery result from the start of the refresh is
    // used a second time.
    const auto processes = co_await takeWhenFinished(readProcesses(c));
    if (!self)
        co_return;
    rebuildSnapshots(processes, reading.discovered, c->nowProvider(), false);
    emit fullRefreshFinished();
}

QCoro::Task<> PopoverViewModel::completeCpuSamplingInterval(Date firstReadingAt)
{
    // After the first sleep the loop uses only c and its own locals, so it needs no guard against
    // the coordinator's destruction. Keep members out of it.
    const auto c = collaborators_;
    const auto minimum = std::chrono::duration<double>(c->minimumCpuSamplingInterval);
    // Without a busy runner there is no CPU figure to wait for.
    if (minimum.count() <= 0 || busyRunners().empty())
        co_return;
    // A coarse timer may fire a little early; a few rounds make up for it without ever spinning.
    for (int round = 0; round < 3; ++round) {
        // Recomputed from the clock each round: with a minimum of 2 seconds and 0.5 already gone
        // it sleeps 1.5, and if the timer fires at 1.99 the next round sleeps the remaining 0.01.
        const auto left = minimum - std::chrono::duration<double>(c->nowProvider() - firstReadingAt);
        if (left.count() <= 0)
            co_return;
        // Rounded up, since cutting 0.4 milliseconds down to 0 would use up a round without
        // waiting.
        co_await c->sleep(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
}

std::vector<DiskMeasurementRequest> PopoverViewModel::staleDiskUsageCandidates(Date at) const
{
    std::vector<DiskMeasurementRequest> candidates;
    for (const RunnerSnapshot& runner : runners_) {
        // The same exclusions as in a rebuild: no figure is kept up for a runner with an issue,
        // and a busy one waits until its job is over.
        if (runner.issue || runner.localState.isBusy())
            continue;
        auto entry = caches_->diskUsage.find(runner.id);
        if (entry == caches_->diskUsage.end() || secondsBetween(entry->second.measuredAt, at) >= diskCacheFreshSeconds)
            candidates.push_back({runner.id, runner.rootURL, runner.workFolderName, runner.identity});
    }
    return candidates;
}

QCoro::Task<> PopoverViewModel::measureStaleDiskUsage()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    const Date at = c->nowProvider();
    std::vector<DiskMeasurementRequest> candidates = staleDiskUsageCandidates(at);
    if (candidates.empty())
        co_return;
    // Raised only once there is something to measure, so a pass that finds nothing stale leaves
    // the flag untouched.
    setIsMeasuringDisk(true);

    // The future is named before it is awaited: GCC 12 destroys a lambda's captures twice when the
    // lambda is a temporary of the awaited expression.
    QFuture<std::vector<DiskMeasurement>> measuring
        = QtConcurrent::run(diskPool_.get(), [c, candidates, at] { return reuseOrMeasure(*c, candidates, at); });
    const auto measured = co_await measuring;
    if (!self)
        co_return;
    // The pool thread works on what it captured and never on the caches; they are written here,
    // back on the coordinator's thread, so no lock is needed.
    for (const auto& [id, entry] : measured)
        caches_->diskUsage[id] = entry;
    // Published before the flag drops, so views that react to the end of measuring already find
    // the new figures.
    publishCachedDiskUsage();
    setIsMeasuringDisk(false);
}

void PopoverViewModel::publishCachedDiskUsage()
{
    // Maps the list as it is now, without re-sorting, so no other pass's changes are lost.
    RunnerList updated = runners_;
    // A runner without a cache entry keeps the figure it has, and one that left the list during
    // the measurement is not brought back.
    for (RunnerSnapshot& runner : updated)
        if (auto entry = caches_->diskUsage.find(runner.id); entry != caches_->diskUsage.end()) {
            runner.diskUsage = entry->second.usage;
            runner.diskUsageMeasuredAt = entry->second.measuredAt;
        }
    setRunners(std::move(updated));
}

} // namespace corvane
