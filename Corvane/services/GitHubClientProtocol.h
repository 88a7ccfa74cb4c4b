#pragma once

#include "config/RepoSlug.h"
#include "github/GitHubError.h"
#include "github/GitHubRecords.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// A value on success, the classified failure otherwise.
template <class Value>
using GitHubResult = std::variant<Value, GitHubError>;

// Runner id (as in GitHubRunJob::runnerID) to the title of the job that runner was given.
using JobTitles = std::map<std::int64_t, std::string>;

// The application's one way to GitHub, so that the coordinator can be tested with a scripted fake.
// Failures come back as values, never as exceptions. Repository arguments are taken by value: a
// coroutine keeps its own copy across suspensions.
class GitHubClientProtocol {
public:
    virtual ~GitHubClientProtocol() = default;

    // No value when gh is installed and signed in to `host` (github.com, or the host of a
    // GitHub Enterprise runner). Every repository request goes to its slug's host.
    virtual QCoro::Task<std::optional<GitHubError>> authStatus(std::string host) = 0;
    virtual QCoro::Task<GitHubResult<std::vector<GitHubRunner>>> listRunners(RepoSlug repo) = 0;
    // The runner with this id; no value when GitHub answers 404 for it (it deleted the runner).
    virtual QCoro::Task<GitHubResult<std::optional<GitHubRunner>>> runner(RepoSlug repo, std::int64_t runnerID) = 0;
    // Never fails: runs whose jobs cannot be read are simply missing.
    virtual QCoro::Task<JobTitles> jobTitles(RepoSlug repo) = 0;
    // Tokens are handed straight back; nothing keeps or logs them.
    virtual QCoro::Task<GitHubResult<std::string>> registrationToken(RepoSlug repo) = 0;
    virtual QCoro::Task<GitHubResult<std::string>> removeToken(RepoSlug repo) = 0;
};

} // namespace corvane
