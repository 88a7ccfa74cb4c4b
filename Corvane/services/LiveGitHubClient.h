#pragma once

#include "filesystem/FileSystemReader.h"
#include "github/GhLocations.h"
#include "services/CommandRunning.h"
#include "services/GitHubClientProtocol.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace corvane {

// Asks GitHub everything through the user's own gh, run by the command runner. Holds no
// credentials and no mutable state: every operation locates gh afresh and keeps its own copy of
// what it needs, so it may outlive this object and any number may run at once.
class LiveGitHubClient : public GitHubClientProtocol {
public:
    // `gh`: where gh is looked for; an override program that names no file means gh is not installed.
    LiveGitHubClient(std::shared_ptr<CommandRunning> commandRunner, std::shared_ptr<const FileSystemReader> fileReader,
                     GitHubCLI::GhLocations gh);

    QCoro::Task<std::optional<GitHubError>> authStatus(std::string host) override;
    QCoro::Task<GitHubResult<std::vector<GitHubRunner>>> listRunners(RepoSlug repo) override;
    QCoro::Task<GitHubResult<std::optional<GitHubRunner>>> runner(RepoSlug repo, std::int64_t runnerID) override;
    QCoro::Task<JobTitles> jobTitles(RepoSlug repo) override;
    QCoro::Task<GitHubResult<std::string>> registrationToken(RepoSlug repo) override;
    QCoro::Task<GitHubResult<std::string>> removeToken(RepoSlug repo) override;

    // At most this many runs in progress are asked for their jobs.
    static constexpr std::size_t maxRunsForJobTitles = 5;

    struct Tools {
        std::shared_ptr<CommandRunning> commandRunner;
        std::shared_ptr<const FileSystemReader> fileReader;
        GitHubCLI::GhLocations gh;
    };

private:
    Tools tools_;
};

} // namespace corvane
