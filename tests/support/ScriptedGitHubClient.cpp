/*
 * Stands in for GitHub with answers scripted per repository. Setters replace an earlier answer for
 * the same key; each request logs its call, picks its answer at once, and returns it through a
 * coroutine that suspends one time. Requests for a single runner fall back to the repository's
 * scripted list, and tokens without a script answer with an error.
 */
#include "ScriptedGitHubClient.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace corvane::testing {
namespace {

template <class Value>
QCoro::Task<Value> answer(Value value)
{
    // The zero timer resumes through the Qt event loop, so an answer is not ready within the call
    // itself; value is owned by the coroutine meanwhile.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return value;
}

// Returns a copy, so changing the script later does not alter an answer already under way.
template <class Value>
Value scripted(const std::unordered_map<RepoSlug, Value>& script, const RepoSlug& repo, Value unscripted)
{
    const auto found = script.find(repo);
    return found == script.end() ? unscripted : found->second;
}

GitHubResult<std::string> unscriptedToken()
{
    // An error and not an empty token, so a test that forgot to script one sees the request fail.
    return GitHubError::other("unscripted token");
}

} // namespace

void ScriptedGitHubClient::setRunners(const RepoSlug& repo, GitHubResult<std::vector<GitHubRunner>> runners)
{
    runners_.insert_or_assign(repo, std::move(runners));
}

void ScriptedGitHubClient::setRunner(const RepoSlug& repo, std::int64_t runnerID,
                                     GitHubResult<std::optional<GitHubRunner>> answer)
{
    // Keyed by repository and ID together, so the same runner ID in two repositories can have
    // different answers.
    singleRunners_.insert_or_assign(std::pair(repo.fullName(), runnerID), std::move(answer));
}

void ScriptedGitHubClient::setJobTitles(const RepoSlug& repo, JobTitles titles)
{
    jobTitles_.insert_or_assign(repo, std::move(titles));
}

void ScriptedGitHubClient::setRegistrationToken(const RepoSlug& repo, GitHubResult<std::string> token)
{
    registrationTokens_.insert_or_assign(repo, std::move(token));
}

void ScriptedGitHubClient::setRemoveToken(const RepoSlug& repo, GitHubResult<std::string> token)
{
    removeTokens_.insert_or_assign(repo, std::move(token));
}

// None of these is a coroutine itself: the call is recorded and the answer chosen before anything
// suspends, so the answer is the script as it stood when the call was made.
QCoro::Task<std::optional<GitHubError>> ScriptedGitHubClient::authStatus(std::string host)
{
    calls_.push_back({"authStatus", std::nullopt});
    signInHosts_.push_back(host);
    const auto forHost = authStatusByHost_.find(host);
    // An answer set for this host wins; other hosts share the general one.
    return answer(forHost != authStatusByHost_.end() ? forHost->second : authStatus_);
}

QCoro::Task<GitHubResult<std::vector<GitHubRunner>>> ScriptedGitHubClient::listRunners(RepoSlug repo)
{
    calls_.push_back({"listRunners", repo});
    return answer(scripted(runners_, repo, GitHubResult<std::vector<GitHubRunner>>{}));
}

QCoro::Task<GitHubResult<std::optional<GitHubRunner>>> ScriptedGitHubClient::runner(RepoSlug repo, std::int64_t runnerID)
{
    calls_.push_back({"runner", repo});
    using Answer = GitHubResult<std::optional<GitHubRunner>>;
    // A runner's own script wins over the list, so a test can make the two disagree.
    if (auto found = singleRunners_.find(std::pair(repo.fullName(), runnerID)); found != singleRunners_.end())
        return answer(found->second);
    const auto list = scripted(runners_, repo, GitHubResult<std::vector<GitHubRunner>>{});
    // A list scripted to fail makes the single lookup fail with the same error.
    if (const auto* error = std::get_if<GitHubError>(&list))
        return answer(Answer(*error));
    const auto& runners = std::get<std::vector<GitHubRunner>>(list);
    const auto listed = std::find_if(runners.begin(), runners.end(), [&](const GitHubRunner& r) { return r.id == runnerID; });
    // A runner absent from the list is a successful answer holding nothing, not an error. With
    // only ID 7 listed, asking for 8 gives an empty optional.
    return answer(listed == runners.end() ? Answer(std::optional<GitHubRunner>()) : Answer(std::optional(*listed)));
}

QCoro::Task<JobTitles> ScriptedGitHubClient::jobTitles(RepoSlug repo)
{
    calls_.push_back({"jobTitles", repo});
    return answer(scripted(jobTitles_, repo, JobTitles{}));
}

QCoro::Task<GitHubResult<std::string>> ScriptedGitHubClient::registrationToken(RepoSlug repo)
{
    calls_.push_back({"registrationToken", repo});
    return answer(scripted(registrationTokens_, repo, unscriptedToken()));
}

QCoro::Task<GitHubResult<std::string>> ScriptedGitHubClient::removeToken(RepoSlug repo)
{
    calls_.push_back({"removeToken", repo});
    // Remove tokens have their own script; setting a registration token does not supply one here.
    return answer(scripted(removeTokens_, repo, unscriptedToken()));
}

} // namespace corvane::testing
