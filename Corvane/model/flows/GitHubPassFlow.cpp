// The GitHub pass: which runners GitHub still lists, their labels and the jobs of busy ones.
#include "model/flows/GitHubPassFlow.h"

#include "config/GitHubHost.h"

#include <algorithm>
#include <optional>
#include <string>

namespace corvane::flows {
namespace {

// Errors after which asking the next repository cannot help.
bool stopsQuerying(const GitHubError& error)
{
    return error.is<GitHubError::RateLimited>() || error.is<GitHubError::GhNotInstalled>()
        || error.is<GitHubError::SignedOut>();
}

std::vector<RepoSlug> distinctRepositories(const std::vector<RunnerSnapshot>& runners)
{
    std::vector<RepoSlug> repositories;
    for (const RunnerSnapshot& runner : runners)
        if (runner.repoSlug && std::find(repositories.begin(), repositories.end(), *runner.repoSlug) == repositories.end())
            repositories.push_back(*runner.repoSlug);
    return repositories;
}

// The hosts whose sign-in is checked: each host that has runners, in the order they appear;
// github.com when none has (so a missing or signed-out gh shows before any runner is added).
std::vector<std::string> hostsToCheck(const std::vector<RepoSlug>& repositories)
{
    std::vector<std::string> hosts;
    for (const RepoSlug& repository : repositories)
        if (std::find(hosts.begin(), hosts.end(), repository.host()) == hosts.end())
            hosts.push_back(repository.host());
    if (hosts.empty())
        hosts.emplace_back(GitHubHost);
    return hosts;
}

bool hasBusyRunner(const std::vector<RunnerSnapshot>& runners, const RepoSlug& repository)
{
    return std::any_of(runners.begin(), runners.end(), [&](const RunnerSnapshot& runner) {
        return runner.repoSlug == repository && runner.localState.isBusy();
    });
}

// What the sign-in checks of a pass found: gh missing (nothing more is asked), the hosts gh is
// not signed in to (their repositories are not asked), and the first of those errors.
struct SignIns {
    bool ghMissing = false;
    std::vector<std::string> signedOutHosts;
    std::optional<GitHubError> firstError;

    bool isSignedOut(const RepoSlug& repository) const
    {
        return std::find(signedOutHosts.begin(), signedOutHosts.end(), repository.host()) != signedOutHosts.end();
    }
};

QCoro::Task<SignIns> checkSignIns(std::shared_ptr<GitHubClientProtocol> gitHub, std::vector<std::string> hosts)
{
    SignIns signIns;
    for (const std::string& host : hosts) {
        const std::optional<GitHubError> error = co_await gitHub->authStatus(host);
        // Other sign-in check failures (admin rights, rate limit, network) are left to the queries.
        if (!error || !(error->is<GitHubError::GhNotInstalled>() || error->is<GitHubError::SignedOut>()))
            continue;
        if (!signIns.firstError)
            signIns.firstError = error;
        if (error->is<GitHubError::GhNotInstalled>()) {
            signIns.ghMissing = true;
            signIns.firstError = error;
            break;
        }
        signIns.signedOutHosts.push_back(host);
    }
    co_return signIns;
}

bool stillWanted(const GitHubPassReporting& reporting)
{
    return !reporting.wanted || reporting.wanted();
}

QCoro::Task<JobTitles> askJobTitlesOf(std::shared_ptr<GitHubClientProtocol> gitHub, RepoSlug repository,
                                      GitHubPassReporting reporting)
{
    if (reporting.askingJobTitles)
        reporting.askingJobTitles(repository);
    co_return co_await gitHub->jobTitles(std::move(repository));
}

// One repository's runner list, and its jobs when the list came back and one of its runners is busy.
QCoro::Task<RepositoryAnswer> askRepository(std::shared_ptr<GitHubClientProtocol> gitHub, RepoSlug repository,
                                            bool anyRunnerBusy, GitHubPassReporting reporting)
{
    // Not awaited inside the braces of an initializer: GCC 12 mis-compiles co_await there.
    GitHubRunnerState::ListResult listResult = co_await gitHub->listRunners(repository);
    RepositoryAnswer answer{repository, std::move(listResult), {}};
    if (anyRunnerBusy && stillWanted(reporting) && std::holds_alternative<std::vector<GitHubRunner>>(answer.listResult))
        answer.jobTitles = co_await askJobTitlesOf(gitHub, repository, reporting);
    co_return answer;
}

} // namespace

QCoro::Task<GitHubPassOutcome> gitHubPass(std::shared_ptr<GitHubClientProtocol> gitHub,
                                          std::vector<RunnerSnapshot> runners, Date at, GitHubPassReporting reporting)
{
    const std::vector<RepoSlug> repositories = distinctRepositories(runners);
    const std::vector<std::string> hosts = hostsToCheck(repositories);
    const SignIns signIns = co_await checkSignIns(gitHub, hosts);
    if (signIns.ghMissing || signIns.signedOutHosts.size() == hosts.size())
        co_return GitHubPassOutcome{coordinator::GitHubCheckStatus::unknown(*signIns.firstError), false, {}};

    std::optional<GitHubError> firstError = signIns.firstError;
    GitHubPassOutcome outcome;
    outcome.asked = true;
    for (const RepoSlug& repository : repositories) {
        if (!stillWanted(reporting))
            break;
        if (signIns.isSignedOut(repository))
            continue; // not asked: its cached entries stay
        RepositoryAnswer answer = co_await askRepository(gitHub, repository, hasBusyRunner(runners, repository), reporting);
        const auto* error = std::get_if<GitHubError>(&answer.listResult);
        if (error && !firstError)
            firstError = *error;
        const bool stop = error && stopsQuerying(*error);
        outcome.answers.push_back(std::move(answer));
        if (stop)
            break;
    }
    outcome.status = firstError ? coordinator::GitHubCheckStatus::unknown(*firstError)
                                : coordinator::GitHubCheckStatus::ok(at);
    co_return outcome;
}

QCoro::Task<std::vector<std::pair<RepoSlug, JobTitles>>> askJobTitles(std::shared_ptr<GitHubClientProtocol> gitHub,
                                                                      std::vector<RepoSlug> repositories,
                                                                      GitHubPassReporting reporting)
{
    std::vector<std::pair<RepoSlug, JobTitles>> answers;
    for (const RepoSlug& repository : repositories) {
        if (!stillWanted(reporting))
            break;
        JobTitles titles = co_await askJobTitlesOf(gitHub, repository, reporting);
        answers.emplace_back(repository, std::move(titles));
    }
    co_return answers;
}

} // namespace corvane::flows
