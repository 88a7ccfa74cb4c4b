/*
 * Builds the coordinator, guards its observed state and derives the figures the views ask for. A
 * setter stores a value and emits its signal only when the value differs, so a refresh that finds
 * nothing new stays silent. Lists, totals and GitHub texts are computed from that state at each
 * call, so there is no derived copy to keep in step. The synchronous rebuild at the end reads the
 * machine on the calling thread and hands the result to the same snapshot building that the
 * refresh cycle uses.
 */
#include "model/PopoverViewModel.h"

#include "discovery/RunnerDiscovery.h"
#include "model/CoordinatorCaches.h"
#include "process/ResourceSampler.h"
#include "filesystem/Paths.h"
#include "process/ProcessInfoSnapshot.h"
#include "services/ServiceManager.h"

#include <QThreadPool>

#include <algorithm>

namespace corvane {
namespace {

// Stores `value` and reports whether it differed, so a setter notifies only on a change.
template <class T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

std::shared_ptr<const RunnerDiscovery> makeRunnerDiscovery(std::shared_ptr<const FileSystemReader> fileReader,
                                                           std::shared_ptr<const ProcessTableReading> processTable)
{
    // Both readers are dereferenced at once, so neither pointer may be null.
    auto* discovery = new RunnerDiscovery(*fileReader, *processTable);
    // The deleter holds the readers, so they outlive the discovery that borrows them.
    return std::shared_ptr<const RunnerDiscovery>(
        discovery, [fileReader, processTable](const RunnerDiscovery* owned) { delete owned; });
}

// The collaborators are completed first and then shared as const, so a coroutine can hold its own
// pointer and go on using them after the coordinator is gone.
PopoverViewModel::PopoverViewModel(CoordinatorCollaborators collaborators, QObject* parent)
    : QObject(parent),
      collaborators_(std::make_shared<const CoordinatorCollaborators>(withDefaults(std::move(collaborators)))),
      caches_(std::make_unique<CoordinatorCaches>()),
      diskPool_(std::make_unique<QThreadPool>())
{
    now_ = collaborators_->nowProvider();
    sampler_ = std::make_unique<ResourceSampler>(60);
    diskPool_->setMaxThreadCount(1);
    diskPool_->setThreadPriority(QThread::LowPriority);
}

// Defined here because unique_ptr needs the complete types of the caches, sampler and pool to
// delete them, and the header only declares them. Destroying a QThreadPool waits for its threads,
// so this can block until a running disk measurement ends.
PopoverViewModel::~PopoverViewModel() = default;

void PopoverViewModel::setScreen(const Screen& screen)
{
    if (assign(screen_, screen))
        emit screenChanged();
}

void PopoverViewModel::setReinstateLabelsText(const std::string& text)
{
    if (assign(reinstateLabelsText_, text))
        emit reinstateLabelsTextChanged();
}

void PopoverViewModel::clearResultBanner() { setResultBanner(std::nullopt); }

// The comparison covers order as well, so the same snapshots in another order count as a change.
// The move replaces the vector's storage: hold no reference or iterator into runners_ across a
// call.
void PopoverViewModel::setRunners(RunnerList runners)
{
    if (runners_ == runners)
        return;
    runners_ = std::move(runners);
    emit runnersChanged();
}

void PopoverViewModel::setNow(Date now)
{
    if (assign(now_, now))
        emit nowChanged();
}

void PopoverViewModel::setIsRefreshing(bool value)
{
    if (assign(isRefreshing_, value))
        emit isRefreshingChanged();
}

void PopoverViewModel::setIsMeasuringDisk(bool value)
{
    if (assign(isMeasuringDisk_, value))
        emit isMeasuringDiskChanged();
}

void PopoverViewModel::setActionInProgress(bool value)
{
    if (assign(actionInProgress_, value))
        emit actionInProgressChanged();
}

void PopoverViewModel::setCleanProgressText(const OptionalText& text)
{
    if (assign(cleanProgressText_, text))
        emit cleanProgressTextChanged();
}

void PopoverViewModel::setGitHubCheckStatus(const GitHubCheckStatus& status)
{
    if (assign(gitHubCheckStatus_, status))
        emit gitHubCheckStatusChanged();
}

void PopoverViewModel::setResultBanner(const OptionalResultBanner& banner)
{
    if (assign(resultBanner_, banner))
        emit resultBannerChanged();
}

void PopoverViewModel::showResult(const std::string& message, bool isError)
{
    setResultBanner(ResultBanner{message, isError});
}

PopoverViewModel::RunnerList PopoverViewModel::busyRunners() const
{
    RunnerList busy;
    std::copy_if(runners_.begin(), runners_.end(), std::back_inserter(busy),
                 [](const RunnerSnapshot& runner) { return runner.localState.isBusy(); });
    return busy;
}

std::optional<double> PopoverViewModel::busyCPUPercentTotal() const
{
    std::optional<double> total;
    // A runner without a CPU value is passed over rather than counted as zero: 40, none and 25
    // give 65.
    for (const RunnerSnapshot& runner : busyRunners())
        if (runner.cpuPercent)
            total = total.value_or(0) + *runner.cpuPercent;
    return total;
}

std::uint64_t PopoverViewModel::busyMemoryBytesTotal() const
{
    std::uint64_t total = 0;
    for (const RunnerSnapshot& runner : busyRunners())
        total += runner.memoryBytes;
    return total;
}

PopoverViewModel::RunnerList PopoverViewModel::cleanableInactiveRunners() const
{
    // Dereferences diskUsage without a test, so it is only for runners whose usage is known. The
    // filter below checks that first, and the sort sees only runners that passed the filter.
    auto reclaimable = [](const RunnerSnapshot& runner) { return runner.diskUsage->totalReclaimableBytes(); };
    RunnerList cleanable;
    std::copy_if(runners_.begin(), runners_.end(), std::back_inserter(cleanable), [&](const RunnerSnapshot& runner) {
        return runner.isInactive() && runner.diskUsage && reclaimable(runner) > 0;
    });
    // Stable, so equal amounts keep their published order: 5, 9 and 5 bytes become 9 and then the
    // two fives as they stood.
    std::stable_sort(cleanable.begin(), cleanable.end(),
                     [&](const RunnerSnapshot& a, const RunnerSnapshot& b) { return reclaimable(a) > reclaimable(b); });
    return cleanable;
}

std::int64_t PopoverViewModel::reclaimableBytesTotal() const
{
    std::int64_t total = 0;
    // Summing the filtered list keeps the total equal to what the cleanable runners show, and
    // guarantees that diskUsage is present.
    for (const RunnerSnapshot& runner : cleanableInactiveRunners())
        total += runner.diskUsage->totalReclaimableBytes();
    return total;
}

PopoverViewModel::RunnerList PopoverViewModel::unregisteredRunners() const
{
    RunnerList unregistered;
    // Registration on the snapshots comes from the caches and can predate a failed check, so it is
    // not reported as current then.
    if (!gitHubCheckStatus_.isOk())
        return unregistered;
    std::copy_if(runners_.begin(), runners_.end(), std::back_inserter(unregistered),
                 [](const RunnerSnapshot& runner) { return runner.isUnregistered(); });
    return unregistered;
}

std::string PopoverViewModel::gitHubFooterText() const
{
    return coordinator::GitHubStatusTexts::footerText(gitHubCheckStatus_);
}

std::optional<std::string> PopoverViewModel::gitHubBannerTitle() const
{
    return coordinator::GitHubStatusTexts::bannerTitle(gitHubCheckStatus_);
}

std::optional<std::string> PopoverViewModel::gitHubBannerActionTitle() const
{
    return coordinator::GitHubStatusTexts::bannerActionTitle(gitHubCheckStatus_, platformTexts().ghInstallCommand);
}

std::optional<std::string> PopoverViewModel::gitHubSetupCommand() const
{
    return coordinator::GitHubStatusTexts::setupCommand(gitHubCheckStatus_, platformTexts().ghInstallCommand);
}

double PopoverViewModel::stuckThresholdHours() const { return collaborators_->stuckThresholdHours(); }

// Measured against the published now_ rather than the clock, so the menu bar and the views agree
// on elapsed times.
MenuBarStatus PopoverViewModel::menuBarStatus() const
{
    return MenuBarStatus(runners_, now_, stuckThresholdHours());
}

void PopoverViewModel::rebuildNow()
{
    const CoordinatorCollaborators& c = *collaborators_;
    const Date at = c.nowProvider();
    // Discovery and sampling share this one list, so a process cannot be present for one and
    // missing for the other.
    const auto processes = c.processTable->listProcessesForRefresh();
    const auto discovered = c.discovery->discover(c.serviceManager->definitions(), c.userAddedRootsProvider(), processes);
    // With true, an idle runner without an issue whose disk figure is missing or stale is measured
    // before this returns.
    rebuildSnapshots(processes, discovered, at, true);
}

} // namespace corvane
