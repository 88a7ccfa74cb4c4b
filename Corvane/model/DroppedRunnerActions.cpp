// The coordinator's side of removing and reinstating a runner GitHub dropped: it copies in what
// the flow needs, marks the action, and applies the outcome.
#include "model/PopoverViewModel.h"

#include "model/CoordinatorCaches.h"
#include "model/ReinstateLabels.h"
#include "model/flows/ReinstateFlow.h"
#include "model/flows/RemovalFlow.h"

#include <QPointer>

#include <functional>

namespace corvane {
namespace {

// Copies the snapshot and both cached answers, so the flow does not depend on the caches while it
// is suspended. An id that is not cached gives an empty optional.
flows::DroppedRunner droppedRunner(const CoordinatorCaches& caches, const RunnerSnapshot& runner)
{
    return flows::DroppedRunner{runner, CoordinatorCaches::lookUp(caches.agentIDsByRunnerID, runner.id),
                                CoordinatorCaches::lookUp(caches.gitHubStates, runner.id)};
}

} // namespace

// The cache is updated first, because publishing works from what the caches hold.
void PopoverViewModel::showStillRegistered(const std::string& runnerID, GitHubRunnerState state)
{
    caches_->rememberGitHubState(runnerID, std::move(state));
    publishMergedGitHubCaches(now_);
}

QCoro::Task<> PopoverViewModel::remove(RunnerSnapshot runner)
{
    // Turns null if the view model is destroyed while the flow is awaited; members may be touched
    // after a wait only once this has been tested.
    QPointer<PopoverViewModel> self(this);
    setActionInProgress(true);
    // The process id stays empty both when no launchd status is cached and when the status has
    // none.
    const auto status = CoordinatorCaches::lookUp(caches_->launchdStatus, runner.id);
    // Named, not temporaries of the co_await: GCC 12 destroys those twice.
    flows::RemovalInputs inputs{droppedRunner(*caches_, runner), status ? status->pid : std::nullopt};
    // Lets the flow ask, while it runs, whether the view model still exists.
    std::function<bool()> wanted = [self] { return !self.isNull(); };
    flows::RemovalOutcome outcome = co_await flows::remove(collaborators_, std::move(inputs), std::move(wanted));
    if (!self)
        co_return;
    if (outcome.stillRegistered)
        showStillRegistered(runner.id, std::move(*outcome.stillRegistered));
    if (outcome.rebuild)
        rebuildNow();
    setResultBanner(outcome.banner);
    finishAction();
}

void PopoverViewModel::beginReinstate(const RunnerSnapshot& runner)
{
    // Labels GitHub reported earlier win; the platform's defaults, made with the runner's name,
    // are used only when none are cached.
    auto cached = caches_->labels.find(runner.id);
    setReinstateLabelsText(ReinstateLabels::text(cached != caches_->labels.end()
                                                     ? cached->second
                                                     : ReinstateLabels::defaultLabels(platformTexts().defaultLabels, runner.name)));
    setScreen(Screen::reinstateConfirm(runner));
}

QCoro::Task<> PopoverViewModel::reinstate(RunnerSnapshot runner)
{
    // The label text is parsed before the first wait, so later edits to it do not change this
    // reinstate.
    flows::ReinstateInputs inputs{droppedRunner(*caches_, runner), gitHubCheckStatus_.isOk(),
                                  ReinstateLabels::parse(reinstateLabelsText_)};
    // Refused before anything is asked: no action begins.
    if (auto refusal = flows::reinstateRefusal(inputs)) {
        // Returns before the action is marked as in progress, so there is nothing to finish.
        showResult(*refusal, true);
        setScreen(Screen::popover());
        co_return;
    }
    QPointer<PopoverViewModel> self(this);
    setActionInProgress(true);
    std::function<bool()> wanted = [self] { return !self.isNull(); };
    flows::ReinstateOutcome outcome = co_await flows::reinstate(collaborators_, std::move(inputs), std::move(wanted));
    if (!self)
        co_return;
    if (outcome.stillRegistered)
        showStillRegistered(runner.id, std::move(*outcome.stillRegistered));
    // Only a reinstate that went through is followed by a rebuild and a new GitHub check. That
    // check is a second wait, hence the second test of self.
    if (outcome.reinstated) {
        rebuildNow();
        co_await recheckGitHub();
        if (!self)
            co_return;
    }
    // Shown after the recheck, so the banner and the end of the action come once the refreshed
    // state is in.
    setResultBanner(outcome.banner);
    finishAction();
}

} // namespace corvane
