#pragma once

#include "commands/CommandPlan.h"
#include "config/GitHubHost.h"
#include "config/RepoSlug.h"
#include "filesystem/FileSystemReader.h"
#include "github/GhLocations.h"
#include "github/GitHubError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::GitHubCLI {

// Finds the user's gh and builds the exact command line of every request the system makes of
// GitHub; owner and repository come from a RepoSlug, so they always passed the strict rule.

inline constexpr std::string_view apiVersionHeader = "X-GitHub-Api-Version: 2022-11-28";

// The first search place that exists (executability is not checked). With an override program,
// only the override counts: absolute and existing, or none.
std::optional<std::filesystem::path> locateExecutable(const FileSystemReader& fileReader, const GhLocations& locations);

// The sign-in check of one host; every repository request goes to its slug's host.
CommandPlan authStatusCommand(const std::filesystem::path& ghURL, const std::string& host = std::string(GitHubHost));
CommandPlan listRunnersCommand(const std::filesystem::path& ghURL, const RepoSlug& repo);
// One runner by its id (the agent id of its ".runner"); GitHub answers 404 for one it deleted.
CommandPlan runnerCommand(const std::filesystem::path& ghURL, const RepoSlug& repo, std::int64_t runnerID);
CommandPlan listInProgressRunsCommand(const std::filesystem::path& ghURL, const RepoSlug& repo);
CommandPlan listRunJobsCommand(const std::filesystem::path& ghURL, const RepoSlug& repo, std::int64_t runID);
CommandPlan registrationTokenCommand(const std::filesystem::path& ghURL, const RepoSlug& repo);
CommandPlan removeTokenCommand(const std::filesystem::path& ghURL, const RepoSlug& repo);

// The failure of a gh run that exited non-zero without timing out, from its standard error
// (decoded as UTF-8; empty when it was not). `repo` is the name a needsAdmin error reports. A
// failure to reach GitHub at all (proxy refused, connection reset, name not found, TLS refused)
// is a network error whatever digits its text holds; an HTTP 401 from the API is signed out.
// `host` is the one a signedOut error names.
GitHubError classifyError(std::int32_t exitCode, std::string_view stderrText, const std::string& repo,
                          const std::string& host = std::string(GitHubHost));

// Whether a gh run that exited non-zero was GitHub answering 404 (gh prints "Not Found (HTTP
// 404)"), not a failure to reach it or any other answer.
bool isNotFound(std::int32_t exitCode, std::string_view stderrText);

} // namespace corvane::GitHubCLI
