// The GitHub pass and the light refresh's job-title requests: the flows ask GitHub, this merges
// their answers into the caches and publishes them.
#include "model/PopoverViewModel.h"

#include "model/CoordinatorCaches.h"
#include "model/flows/GitHubCacheMerge.h"
#include "model/flows/GitHubPassFlow.h"

#include <QPointer>

namespace corvane {

// Merges the answers into the list as it stands after the wait, not into the copy sent with the
// request, since a rebuild may have replaced runners_ meanwhile.
QCoro::Task<> PopoverViewModel::recheckGitHub()
{
    // The coordinator may be destroyed during a wait: c keeps the collaborators alive, and self,
    // null by then, must be tested before any member is touched again.
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    const Date at = c->nowProvider();
    setNow(at);
    // Named, not temporaries of the awaited call: GCC 12 destroys such temporaries twice.
    flows::GitHubPassReporting reporting = gitHubPassReporting();
    std::vector<RunnerSnapshot> runners = runners_;
    const flows::GitHubPassOutcome outcome =
        co_await flows::gitHubPass(c->gitHubClient, std::move(runners), at, std::move(reporting));
    if (!self)
        co_return;
    if (outcome.asked)
        flows::mergeGitHubAnswers(runners_, outcome.answers, *caches_);
    // Set even when nothing was asked, whereas the caches and the list change only after GitHub
    // was asked.
    setGitHubCheckStatus(outcome.status);
    if (outcome.asked)
        publishMergedGitHubCaches(at);
}

QCoro::Task<> PopoverViewModel::askTitlesOfNewJobs()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    // Until a check succeeds no titles are requested, so an unusable GitHub setup is not tried
    // again at every light refresh.
    if (!gitHubCheckStatus_.isOk())
        co_return;
    std::vector<RepoSlug> repositories = flows::repositoriesWithNewJobs(runners_, *caches_);
    if (repositories.empty())
        co_return;
    flows::GitHubPassReporting reporting = gitHubPassReporting();
    const auto answers = co_await flows::askJobTitles(c->gitHubClient, std::move(repositories), std::move(reporting));
    if (!self)
        co_return;
    for (const auto& [repository, titles] : answers)
        flows::mergeJobTitles(runners_, repository, titles, *caches_);
    publishMergedGitHubCaches(c->nowProvider());
}

flows::GitHubPassReporting PopoverViewModel::gitHubPassReporting()
{
    // The flow holds these callbacks across its waits, so they capture a QPointer instead of this:
    // after destruction the first does nothing and the second returns false.
    const QPointer<PopoverViewModel> self(this);
    return {[self](const RepoSlug& repository) {
                if (self)
                    flows::noteTitlesAsked(self->runners_, repository, *self->caches_);
            },
            [self] { return !self.isNull(); }};
}

void PopoverViewModel::publishMergedGitHubCaches(Date at)
{
    setRunners(RunnerSnapshot::sortedWorstFirst(flows::withGitHubCaches(runners_, *caches_), at, stuckThresholdHours()));
}

} // namespace corvane
