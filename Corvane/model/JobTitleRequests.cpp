// Job titles asked as soon as the light refresh sees a job start, not only at the next full pass.
#include "model/PopoverViewModel.h"

#include "services/GitHubClientProtocol.h"

#include <QPointer>

#include <algorithm>

namespace corvane {

// Stores the start time of the job, not just a flag, under each busy runner of the repository. The
// runner's next job has another start time and so counts as not yet asked about.
void PopoverViewModel::noteTitlesAsked(const RepoSlug& repository)
{
    for (const RunnerSnapshot& runner : runners_)
        if (auto since = runner.localState.busySince(); since && runner.repoSlug == repository)
            caches_.jobTitleAskedFor.insert_or_assign(runner.id, *since);
}

QCoro::Task<> PopoverViewModel::askTitlesOfNewJobs()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    if (!gitHubCheckStatus_.isOk())
        co_return;
    std::vector<RepoSlug> repositories;
    for (const RunnerSnapshot& runner : runners_) {
        const auto since = runner.localState.busySince();
        // A runner never asked about looks up as empty, which differs from since. One asked about
        // for a job begun at 10:00 is skipped until a job with another start, say 10:30, appears.
        // The find keeps two busy runners of one repository from causing two requests.
        if (since && !runner.jobTitle && runner.repoSlug && CoordinatorCaches::lookUp(caches_.jobTitleAskedFor, runner.id) != since
            && std::find(repositories.begin(), repositories.end(), *runner.repoSlug) == repositories.end())
            repositories.push_back(*runner.repoSlug);
    }
    for (const RepoSlug& repository : repositories) {
        // Noted before the wait, so an overlapping light refresh finds these jobs already asked
        // about.
        noteTitlesAsked(repository);
        const JobTitles titles = co_await c->gitHubClient->jobTitles(repository);
        if (!self)
            co_return;
        takeJobTitles(repository, titles);
    }
    if (!repositories.empty())
        publishMergedGitHubCaches(c->nowProvider());
}

void PopoverViewModel::takeJobTitles(const RepoSlug& repository, const JobTitles& titles)
{
    // A runner of another repository, or one without a cached agent ID or a matching title, keeps
    // its cached title.
    for (const RunnerSnapshot& runner : runners_) {
        const auto agentID = CoordinatorCaches::lookUp(caches_.agentIDsByRunnerID, runner.id);
        auto title = agentID && runner.repoSlug == repository ? titles.find(*agentID) : titles.end();
        if (title != titles.end())
            caches_.jobTitles[runner.id] = title->second;
    }
}

} // namespace corvane
