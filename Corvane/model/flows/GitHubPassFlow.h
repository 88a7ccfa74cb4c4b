#pragma once

#include "common/Date.h"
#include "config/RepoSlug.h"
#include "github/GitHubRunnerState.h"
#include "model/CoordinatorTypes.h"
#include "services/GitHubClientProtocol.h"
#include "state/RunnerSnapshot.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace corvane::flows {

// What GitHub answered for one repository during a pass.
struct RepositoryAnswer {
    RepoSlug repository;
    GitHubRunnerState::ListResult listResult;
    // Asked only when one of its runners was busy and the list came back.
    JobTitles jobTitles;
    bool operator==(const RepositoryAnswer&) const = default;
};

struct GitHubPassOutcome {
    coordinator::GitHubCheckStatus status;
    // False when gh is missing or signed in to no host of a runner: nothing was asked, so nothing
    // is merged or published.
    bool asked = false;
    // In the order asked. A repository without an answer (its host signed out, or left after a
    // rate limit) was not asked: its runners keep their cached entries.
    std::vector<RepositoryAnswer> answers;
};

// How the GitHub flows reach whoever started them while they run. Either may be left empty.
struct GitHubPassReporting {
    // Called right before the jobs of a repository are asked for, so that a light refresh
    // meanwhile does not ask again.
    std::function<void(const RepoSlug& repository)> askingJobTitles;
    // False once whoever asked has gone away: nothing more is asked of GitHub.
    std::function<bool()> wanted;
};

// The GitHub pass over the runners shown when it starts: gh's sign-in to each of their hosts,
// then each repository's runner list, and the jobs of each repository with a busy runner.
// `at` is the time an `ok` status carries. Touches nothing but `gitHub` and `reporting`.
QCoro::Task<GitHubPassOutcome> gitHubPass(std::shared_ptr<GitHubClientProtocol> gitHub,
                                          std::vector<RunnerSnapshot> runners, Date at, GitHubPassReporting reporting);

// The jobs of each repository, in order, each announced before it is asked for.
QCoro::Task<std::vector<std::pair<RepoSlug, JobTitles>>> askJobTitles(std::shared_ptr<GitHubClientProtocol> gitHub,
                                                                      std::vector<RepoSlug> repositories,
                                                                      GitHubPassReporting reporting);

} // namespace corvane::flows
