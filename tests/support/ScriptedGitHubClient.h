#pragma once

#include "services/GitHubClientProtocol.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::testing {

// A GitHubClientProtocol that answers from a script per repository and records every call, for
// the coordinator's tests. Each call suspends once through the event loop, as a real one does.
// Unscripted answers: signed in, no runners, no job titles, tokens fail with "unscripted token";
// a single runner is answered from the repository's scripted list, as GitHub does (404 when absent).
class ScriptedGitHubClient : public GitHubClientProtocol {
public:
    struct Call {
        std::string operation; // "authStatus", "listRunners", "runner", "jobTitles", "registrationToken", "removeToken"
        std::optional<RepoSlug> repo;
        bool operator==(const Call&) const = default;
    };

    void setAuthStatus(std::optional<GitHubError> status) { authStatus_ = std::move(status); }
    // The sign-in check's answer for one host only.
    void setAuthStatus(const std::string& host, std::optional<GitHubError> status)
    {
        authStatusByHost_.insert_or_assign(host, std::move(status));
    }
    void setRunners(const RepoSlug& repo, GitHubResult<std::vector<GitHubRunner>> runners);
    // The answer for one runner, whatever the list says.
    void setRunner(const RepoSlug& repo, std::int64_t runnerID, GitHubResult<std::optional<GitHubRunner>> answer);
    void setJobTitles(const RepoSlug& repo, JobTitles titles);
    void setRegistrationToken(const RepoSlug& repo, GitHubResult<std::string> token);
    void setRemoveToken(const RepoSlug& repo, GitHubResult<std::string> token);

    const std::vector<Call>& calls() const { return calls_; }
    // The host of every sign-in check, in order.
    const std::vector<std::string>& signInHosts() const { return signInHosts_; }
    void clearCalls() { calls_.clear(); }

    QCoro::Task<std::optional<GitHubError>> authStatus(std::string host) override;
    QCoro::Task<GitHubResult<std::vector<GitHubRunner>>> listRunners(RepoSlug repo) override;
    QCoro::Task<GitHubResult<std::optional<GitHubRunner>>> runner(RepoSlug repo, std::int64_t runnerID) override;
    QCoro::Task<JobTitles> jobTitles(RepoSlug repo) override;
    QCoro::Task<GitHubResult<std::string>> registrationToken(RepoSlug repo) override;
    QCoro::Task<GitHubResult<std::string>> removeToken(RepoSlug repo) override;

private:
    std::optional<GitHubError> authStatus_;
    std::unordered_map<std::string, std::optional<GitHubError>> authStatusByHost_;
    std::vector<std::string> signInHosts_;
    std::unordered_map<RepoSlug, GitHubResult<std::vector<GitHubRunner>>> runners_;
    std::map<std::pair<std::string, std::int64_t>, GitHubResult<std::optional<GitHubRunner>>> singleRunners_;
    std::unordered_map<RepoSlug, JobTitles> jobTitles_;
    std::unordered_map<RepoSlug, GitHubResult<std::string>> registrationTokens_;
    std::unordered_map<RepoSlug, GitHubResult<std::string>> removeTokens_;
    std::vector<Call> calls_;
};

} // namespace corvane::testing
