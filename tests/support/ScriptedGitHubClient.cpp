#include "ScriptedGitHubClient.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace corvane::testing {
namespace {

template <class Value>
QCoro::Task<Value> answer(Value value)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return value;
}

template <class Value>
Value scripted(const std::unordered_map<RepoSlug, Value>& script, const RepoSlug& repo, Value unscripted)
{
    const auto found = script.find(repo);
    return found == script.end() ? unscripted : found->second;
}

GitHubResult<std::string> unscriptedToken()
{
    return GitHubError::other("unscripted token");
}

} // namespace

void ScriptedGitHubClient::setRunners(const RepoSlug& repo, GitHubResult<std::vector<GitHubRunner>> runners)
{
    runners_.insert_or_assign(repo, std::move(runners));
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
    return answer(forHost != authStatusByHost_.end() ? forHost->second : authStatus_);
}

QCoro::Task<GitHubResult<std::vector<GitHubRunner>>> ScriptedGitHubClient::listRunners(RepoSlug repo)
{
    calls_.push_back({"listRunners", repo});
    return answer(scripted(runners_, repo, GitHubResult<std::vector<GitHubRunner>>{}));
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
    return answer(scripted(removeTokens_, repo, unscriptedToken()));
}

} // namespace corvane::testing
