// The GitHub pass: which runners GitHub still lists, their labels and the jobs of busy ones.
#include "model/PopoverViewModel.h"

#include "config/GitHubHost.h"
#include "services/GitHubClientProtocol.h"

#include <QPointer>

#include <algorithm>

namespace corvane {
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
};

// Touches nothing of the coordinator, so it may finish after the coordinator is gone.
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

} // namespace

// What GitHub answered for one repository during a pass.
struct PopoverViewModel::RepositoryAnswer {
    RepoSlug repository;
    GitHubRunnerState::ListResult listResult;
    JobTitles jobTitles;
};

QCoro::Task<> PopoverViewModel::recheckGitHub()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    const Date at = c->nowProvider();
    setNow(at);

    const std::vector<RepoSlug> repositories = distinctRepositories(runners_);
    const std::vector<std::string> hosts = hostsToCheck(repositories);
    const SignIns signIns = co_await checkSignIns(c->gitHubClient, hosts);
    if (!self)
        co_return;
    if (signIns.ghMissing || signIns.signedOutHosts.size() == hosts.size()) {
        setGitHubCheckStatus(GitHubCheckStatus::unknown(*signIns.firstError));
        co_return;
    }

    std::optional<GitHubError> firstError = signIns.firstError;
    const auto& signedOutHosts = signIns.signedOutHosts;
    std::vector<RepositoryAnswer> answers;
    for (const RepoSlug& repository : repositories) {
        if (std::find(signedOutHosts.begin(), signedOutHosts.end(), repository.host()) != signedOutHosts.end())
            continue; // not asked: its cached entries stay
        // Not awaited inside the braces of an initializer: GCC 12 mis-compiles co_await there.
        GitHubRunnerState::ListResult listResult = co_await c->gitHubClient->listRunners(repository);
        RepositoryAnswer answer{repository, std::move(listResult), {}};
        if (!self)
            co_return;
        if (const auto* error = std::get_if<GitHubError>(&answer.listResult)) {
            if (!firstError)
                firstError = *error;
            const bool stop = stopsQuerying(*error);
            answers.push_back(std::move(answer));
            if (stop)
                break;
            continue;
        }
        if (hasBusyRunner(runners_, repository)) {
            noteTitlesAsked(repository);
            answer.jobTitles = co_await c->gitHubClient->jobTitles(repository);
            if (!self)
                co_return;
        }
        answers.push_back(std::move(answer));
    }

    applyGitHubAnswers(answers);
    setGitHubCheckStatus(firstError ? GitHubCheckStatus::unknown(*firstError) : GitHubCheckStatus::ok(at));
    publishMergedGitHubCaches(at);
}

void PopoverViewModel::applyGitHubAnswers(const std::vector<RepositoryAnswer>& answers)
{
    for (const RunnerSnapshot& runner : runners_) {
        auto answer = std::find_if(answers.begin(), answers.end(),
                                   [&](const RepositoryAnswer& a) { return runner.repoSlug == a.repository; });
        if (answer == answers.end())
            continue; // not asked this time: its cached entries stay
        const auto agentID = CoordinatorCaches::lookUp(caches_.agentIDsByRunnerID, runner.id);
        GitHubRunnerState state = GitHubRunnerState::resolve(agentID, runner.name, answer->listResult);
        if (auto* registered = std::get_if<GitHubRunnerState::Registered>(&state.value);
            registered && !registered->labels.empty())
            caches_.labels[runner.id] = registered->labels;
        caches_.gitHubStates.insert_or_assign(runner.id, std::move(state));
        if (auto title = agentID ? answer->jobTitles.find(*agentID) : answer->jobTitles.end();
            title != answer->jobTitles.end())
            caches_.jobTitles[runner.id] = title->second;
    }
}

void PopoverViewModel::publishMergedGitHubCaches(Date at)
{
    RunnerList merged = runners_;
    for (RunnerSnapshot& runner : merged) {
        if (auto title = caches_.jobTitles.find(runner.id); title != caches_.jobTitles.end())
            runner.jobTitle = title->second;
        runner.isRegisteredOnGitHub = caches_.registration(runner.id);
    }
    setRunners(RunnerSnapshot::sortedWorstFirst(merged, at, stuckThresholdHours()));
}

} // namespace corvane
