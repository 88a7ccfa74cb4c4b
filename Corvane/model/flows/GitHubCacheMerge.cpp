/*
 * Writes GitHub's runner lists and job titles into caches keyed by runner id, and copies them back
 * onto runner snapshots. The repository decides which runners an answer concerns; the remembered
 * agent id then links a runner to its job title. Between passes over the lists, the start time of
 * a busy runner's job tells whether its title was already asked for.
 */
#include "model/flows/GitHubCacheMerge.h"

#include <algorithm>

namespace corvane::flows {

void mergeGitHubAnswers(const std::vector<RunnerSnapshot>& runners, const std::vector<RepositoryAnswer>& answers,
                        CoordinatorCaches& caches)
{
    for (const RepositoryAnswer& answer : answers) {
        for (const RunnerSnapshot& runner : runners) {
            // A runner without a repository equals no answer's repository and is passed over.
            if (runner.repoSlug != answer.repository)
                continue;
            const auto agentID = CoordinatorCaches::lookUp(caches.agentIDsByRunnerID, runner.id);
            // The list result is handed on even when it holds an error.
            caches.rememberGitHubState(runner.id, GitHubRunnerState::resolve(agentID, runner.name, answer.listResult));
        }
        mergeJobTitles(runners, answer.repository, answer.jobTitles, caches);
    }
}

void mergeJobTitles(const std::vector<RunnerSnapshot>& runners, const RepoSlug& repository, const JobTitles& titles,
                    CoordinatorCaches& caches)
{
    for (const RunnerSnapshot& runner : runners) {
        const auto agentID = CoordinatorCaches::lookUp(caches.agentIDsByRunnerID, runner.id);
        // An unknown agent id, another repository and a missing title all end as titles.end(), so
        // the one test below covers them.
        auto title = agentID && runner.repoSlug == repository ? titles.find(*agentID) : titles.end();
        if (title != titles.end())
            caches.jobTitles[runner.id] = title->second;
    }
}

void noteTitlesAsked(const std::vector<RunnerSnapshot>& runners, const RepoSlug& repository, CoordinatorCaches& caches)
{
    // A newer job replaces the older start time: after 10:00, a job begun at 10:20 leaves 10:20.
    for (const RunnerSnapshot& runner : runners)
        if (auto since = runner.localState.busySince(); since && runner.repoSlug == repository)
            caches.jobTitleAskedFor.insert_or_assign(runner.id, *since);
}

std::vector<RepoSlug> repositoriesWithNewJobs(const std::vector<RunnerSnapshot>& runners,
                                              const CoordinatorCaches& caches)
{
    std::vector<RepoSlug> repositories;
    for (const RunnerSnapshot& runner : runners) {
        const auto since = runner.localState.busySince();
        // Start times are compared, not mere presence: asked for 10:00 but busy since 10:20 means
        // a new job. The search keeps each repository once, in order of first appearance.
        if (since && !runner.jobTitle && runner.repoSlug
            && CoordinatorCaches::lookUp(caches.jobTitleAskedFor, runner.id) != since
            && std::find(repositories.begin(), repositories.end(), *runner.repoSlug) == repositories.end())
            repositories.push_back(*runner.repoSlug);
    }
    return repositories;
}

std::vector<RunnerSnapshot> withGitHubCaches(std::vector<RunnerSnapshot> runners, const CoordinatorCaches& caches)
{
    for (RunnerSnapshot& runner : runners) {
        // Without a cached title the runner keeps the one it came with, whereas its registration
        // is overwritten either way.
        if (auto title = caches.jobTitles.find(runner.id); title != caches.jobTitles.end())
            runner.jobTitle = title->second;
        runner.isRegisteredOnGitHub = caches.registration(runner.id);
    }
    return runners;
}

} // namespace corvane::flows
