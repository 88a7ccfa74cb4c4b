#include "github/GitHubCLI.h"

#include "config/GitHubHost.h"

#include <algorithm>
#include <initializer_list>

namespace corvane::GitHubCLI {
namespace {

constexpr double authTimeout = 15;
constexpr double apiTimeout = 20;
// The runner list's time-out covers every page gh follows, not one request.
constexpr double runnerListTimeout = 120;

std::string actionsPath(const RepoSlug& repo, std::string_view rest)
{
    return "repos/" + repo.owner() + "/" + repo.repo() + "/actions/" + std::string(rest);
}

// Every request goes to the repository's own host.
CommandPlan apiGet(const std::filesystem::path& ghURL, const RepoSlug& repo, std::string_view rest)
{
    return CommandPlan{ghURL,
                       {"api", "--hostname", repo.host(), "-H", std::string(apiVersionHeader), actionsPath(repo, rest)},
                       {}, std::nullopt, apiTimeout};
}

CommandPlan apiPost(const std::filesystem::path& ghURL, const RepoSlug& repo, std::string_view rest)
{
    auto plan = apiGet(ghURL, repo, rest);
    plan.arguments.insert(plan.arguments.begin() + 1, {"-X", "POST"});
    return plan;
}

std::string asciiLowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string::npos; });
}

} // namespace

std::optional<std::filesystem::path> locateExecutable(const FileSystemReader& fileReader, const GhLocations& locations)
{
    if (const auto& program = locations.overrideProgram) {
        if (program->is_absolute() && fileReader.fileExists(*program))
            return program;
        return std::nullopt;
    }
    for (const auto& place : locations.searchPlaces)
        if (fileReader.fileExists(place))
            return place;
    return std::nullopt;
}

CommandPlan authStatusCommand(const std::filesystem::path& ghURL, const std::string& host)
{
    return CommandPlan{ghURL, {"auth", "status", "--hostname", host}, {}, std::nullopt, authTimeout};
}

CommandPlan listRunnersCommand(const std::filesystem::path& ghURL, const RepoSlug& repo)
{
    // GitHub gives 30 runners a page unless asked; gh then asks for 100 a page and follows each
    // page's Link to the next, printing the pages' documents one after another.
    auto plan = apiGet(ghURL, repo, "runners");
    plan.arguments.insert(plan.arguments.begin() + 1, "--paginate");
    plan.timeout = runnerListTimeout;
    return plan;
}

CommandPlan runnerCommand(const std::filesystem::path& ghURL, const RepoSlug& repo, std::int64_t runnerID)
{
    return apiGet(ghURL, repo, "runners/" + std::to_string(runnerID));
}

CommandPlan listInProgressRunsCommand(const std::filesystem::path& ghURL, const RepoSlug& repo)
{
    return apiGet(ghURL, repo, "runs?status=in_progress");
}

CommandPlan listRunJobsCommand(const std::filesystem::path& ghURL, const RepoSlug& repo, std::int64_t runID)
{
    return apiGet(ghURL, repo, "runs/" + std::to_string(runID) + "/jobs");
}

CommandPlan registrationTokenCommand(const std::filesystem::path& ghURL, const RepoSlug& repo)
{
    return apiPost(ghURL, repo, "runners/registration-token");
}

CommandPlan removeTokenCommand(const std::filesystem::path& ghURL, const RepoSlug& repo)
{
    return apiPost(ghURL, repo, "runners/remove-token");
}

GitHubError classifyError(std::int32_t exitCode, std::string_view stderrText, const std::string& repo,
                          const std::string& host)
{
    const std::string text = asciiLowercased(stderrText);
    // gh could not reach GitHub at all: the Go transport's own words. They come first because
    // its message also holds the request's URL and the proxy's address, whose digits ("…:40401",
    // "app-404") must not read as an HTTP status.
    if (containsAny(text, {"proxyconnect", "connection refused", "connection reset", "no such host",
                           "error connecting to", "x509:", "tls:", ": eof", "i/o timeout", "broken pipe"}))
        return GitHubError::networkError();
    // Where it may not prompt (CI set, say) gh asks for a token instead of naming "gh auth login".
    if (containsAny(text, {"not logged into", "gh auth login", "set the gh_token environment variable", "401"}))
        return GitHubError::signedOut(host);
    if ((text.find("403") != std::string::npos && containsAny(text, {"admin", "resource not accessible"}))
        || text.find("404") != std::string::npos)
        return GitHubError::needsAdmin(repo);
    if (containsAny(text, {"429", "rate limit"}))
        return GitHubError::rateLimited();
    if (containsAny(text, {"connecting", "timeout", "network", "eof"}))
        return GitHubError::networkError();
    return GitHubError::other("gh exited with " + std::to_string(exitCode));
}

bool isNotFound(std::int32_t exitCode, std::string_view stderrText)
{
    return classifyError(exitCode, stderrText, {}).is<GitHubError::NeedsAdmin>()
        && asciiLowercased(stderrText).find("http 404") != std::string::npos;
}

} // namespace corvane::GitHubCLI
