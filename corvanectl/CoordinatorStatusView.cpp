/*
 * Copies what the renderers need out of the live view model into a single StatusView. The GitHub
 * part and the CPU sampling span are worked out by two helpers; the rest is taken over field by
 * field. Nothing in the view model is changed, and a renderer given the result need not ask the
 * view model again.
 */
#include "CoordinatorStatusView.h"

#include "model/CoordinatorCaches.h"
#include "model/PopoverViewModel.h"

#include <algorithm>

namespace corvane::ctl {

namespace {

GitHubStatusView gitHubStatusViewOf(const PopoverViewModel& viewModel)
{
    const coordinator::GitHubCheckStatus& status = viewModel.gitHubCheckStatus();
    GitHubStatusView view;
    // A status that is neither Ok nor an error sets nothing here, so view.status keeps the default
    // that GitHubStatusView gives it. The texts below are copied in each case.
    if (auto* ok = std::get_if<coordinator::GitHubCheckStatus::Ok>(&status.value)) {
        view.status = GitHubStatusView::Status::ok;
        view.checkedAt = ok->checkedAt;
    } else if (const GitHubError* error = status.error()) {
        view.status = GitHubStatusView::Status::unknown;
        view.error = *error;
    }
    view.footerText = viewModel.gitHubFooterText();
    view.bannerTitle = viewModel.gitHubBannerTitle();
    view.bannerActionTitle = viewModel.gitHubBannerActionTitle();
    view.setupCommand = viewModel.gitHubSetupCommand();
    return view;
}

std::optional<CpuSamplingSpan> cpuSamplingOf(const PopoverViewModel& viewModel)
{
    const CoordinatorCaches& caches = viewModel.caches();
    const auto& runners = viewModel.runners();
    // The test is whether a figure exists, not its value, so a runner measured at 0 percent
    // counts.
    const bool anyFigure = std::any_of(runners.begin(), runners.end(), [](const RunnerSnapshot& r) { return r.cpuPercent; });
    // The span runs from the previous rebuild to the last one, so both times are needed; after a
    // single rebuild there is none to report.
    if (!anyFigure || !caches.previousRebuildAt || !caches.lastRebuildAt)
        return std::nullopt;
    return CpuSamplingSpan{*caches.previousRebuildAt, *caches.lastRebuildAt};
}

} // namespace

StatusView statusViewOf(const PopoverViewModel& viewModel)
{
    StatusView view;
    // Durations are later measured against this one time, so figures rendered from the same view
    // agree with each other.
    view.now = viewModel.now();
    view.stuckThresholdHours = viewModel.stuckThresholdHours();
    view.runners = viewModel.runners();
    view.gitHub = gitHubStatusViewOf(viewModel);
    view.menuBar = viewModel.menuBarStatus();
    view.busyRunners = viewModel.busyRunners();
    view.busyCPUPercentTotal = viewModel.busyCPUPercentTotal();
    view.busyMemoryBytesTotal = viewModel.busyMemoryBytesTotal();
    view.cleanableInactiveRunners = viewModel.cleanableInactiveRunners();
    view.reclaimableBytesTotal = viewModel.reclaimableBytesTotal();
    view.unregisteredRunners = viewModel.unregisteredRunners();
    view.isMeasuringDisk = viewModel.isMeasuringDisk();
    view.refreshStartedAt = viewModel.caches().lastFullRefreshAt;
    view.cpuSampling = cpuSamplingOf(viewModel);
    return view;
}

} // namespace corvane::ctl
