#include "services/LiveGitHubClient.h"

#include "github/GitHubCLI.h"
#include "services/TokenResponse.h"

#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <variant>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tools = LiveGitHubClient::Tools;

std::optional<std::filesystem::path> locateGh(const Tools& tools)
{
    return GitHubCLI::locateExecutable(*tools.fileReader, tools.gh);
}

// gh's standard error as text, or empty text when it is not valid UTF-8.
std::string utf8OrEmpty(const Bytes& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return decoder.hasError() ? std::string() : std::string(bytes.begin(), bytes.end());
}

template <class Record>
std::optional<Record> decoded(const Bytes& bytes)
{
    try {
        return Record::decode(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What each request's answer is called when it cannot be used.
const std::string invalidRunnerList = "Invalid JSON from GitHub";
const std::string invalidToken = "Invalid token JSON";
const std::string invalidSignInAnswer = "Invalid answer from gh";

// How a request's failures are reported: the name a needsAdmin error gives, the host a
// signedOut error names, and what an answer longer than the command runner keeps is called.
struct Reporting {
    std::string name;
    std::string host;
    std::string invalidAnswer;

    static Reporting of(const RepoSlug& repo, std::string invalidAnswer = {})
    {
        return {repo.fullName(), repo.host(), std::move(invalidAnswer)};
    }
};

// Runs one gh command to its end: how it exited, or the failure to run it or of its time-out.
QCoro::Task<std::variant<CommandResult, GitHubError>> runGhToEnd(std::shared_ptr<CommandRunning> runner, CommandPlan plan,
                                                                 Reporting reporting)
{
    std::optional<CommandResult> result;
    try {
        result = co_await runner->run(CommandSpec::fromPlan(plan));
    } catch (const CommandRunnerError& error) {
        if (error.kind() == CommandRunnerError::Kind::outputTooLarge)
            co_return GitHubError::other(std::move(reporting.invalidAnswer));
        // Otherwise it could not be run at all (relative path, launch failure): a network problem.
    } catch (const std::exception&) {
    }
    if (!result || result->timedOut)
        co_return GitHubError::networkError();
    co_return std::move(*result);
}

// Runs one gh command: its standard output on success, the classified failure otherwise.
QCoro::Task<GitHubResult<Bytes>> runGh(std::shared_ptr<CommandRunning> runner, CommandPlan plan, Reporting reporting)
{
    auto ended = co_await runGhToEnd(std::move(runner), std::move(plan), reporting);
    if (auto* error = std::get_if<GitHubError>(&ended))
        co_return *error;
    auto& result = std::get<CommandResult>(ended);
    if (result.exitCode != 0)
        co_return GitHubCLI::classifyError(result.exitCode, utf8OrEmpty(result.stderr), reporting.name, reporting.host);
    co_return std::move(result.stdout);
}

// Builds the plan for the gh located afresh; runs it, or answers ghNotInstalled when there is none.
// Callers name the PlanFor before co_await: GCC 12 frees a lambda temporary that captures a
// coroutine parameter twice when it is built inside the co_await expression.
using PlanFor = std::function<CommandPlan(const std::filesystem::path& ghURL)>;

QCoro::Task<GitHubResult<Bytes>> runLocatedGh(Tools tools, PlanFor planFor, Reporting reporting)
{
    const auto gh = locateGh(tools);
    if (!gh)
        co_return GitHubError::ghNotInstalled();
    auto output = co_await runGh(tools.commandRunner, planFor(*gh), std::move(reporting));
    co_return output;
}

QCoro::Task<std::optional<GitHubError>> authStatusWith(Tools tools, std::string host)
{
    PlanFor plan = [host](const std::filesystem::path& gh) { return GitHubCLI::authStatusCommand(gh, host); };
    // Named first: GCC 12 destroys a braced temporary inside a co_await expression twice.
    Reporting reporting{host, host, invalidSignInAnswer};
    auto output = co_await runLocatedGh(std::move(tools), std::move(plan), std::move(reporting));
    if (auto* error = std::get_if<GitHubError>(&output))
        co_return *error;
    co_return std::nullopt;
}

QCoro::Task<GitHubResult<std::vector<GitHubRunner>>> listRunnersWith(Tools tools, RepoSlug repo)
{
    PlanFor plan = [repo](const std::filesystem::path& gh) { return GitHubCLI::listRunnersCommand(gh, repo); };
    auto output = co_await runLocatedGh(std::move(tools), std::move(plan), Reporting::of(repo, invalidRunnerList));
    if (auto* error = std::get_if<GitHubError>(&output))
        co_return *error;
    std::optional<GitHubRunnersResponse> response;
    try {
        response = GitHubRunnersResponse::decodePages(std::get<Bytes>(output));
    } catch (const std::exception&) {
        co_return GitHubError::other(invalidRunnerList);
    }
    // A runner missing from a partial list would read as dropped by GitHub: no answer is safer.
    if (!response->isComplete())
        co_return GitHubError::other("Incomplete runner list from GitHub");
    co_return std::move(response->runners);
}

// The one place a 404 is an answer rather than a failure: GitHub deleted the runner.
QCoro::Task<GitHubResult<std::optional<GitHubRunner>>> runnerWith(Tools tools, RepoSlug repo, std::int64_t runnerID)
{
    const auto gh = locateGh(tools);
    if (!gh)
        co_return GitHubError::ghNotInstalled();
    const Reporting reporting = Reporting::of(repo, invalidRunnerList);
    auto ended = co_await runGhToEnd(tools.commandRunner, GitHubCLI::runnerCommand(*gh, repo, runnerID), reporting);
    if (auto* error = std::get_if<GitHubError>(&ended))
        co_return *error;
    const auto& result = std::get<CommandResult>(ended);
    const std::string stderrText = utf8OrEmpty(result.stderr);
    if (result.exitCode != 0 && GitHubCLI::isNotFound(result.exitCode, stderrText))
        co_return std::optional<GitHubRunner>();
    if (result.exitCode != 0)
        co_return GitHubCLI::classifyError(result.exitCode, stderrText, reporting.name, reporting.host);
    auto runner = decoded<GitHubRunner>(result.stdout);
    if (!runner || runner->id != runnerID)
        co_return GitHubError::other(invalidRunnerList);
    co_return std::optional<GitHubRunner>(std::move(*runner));
}

using TokenPlan = CommandPlan (*)(const std::filesystem::path& ghURL, const RepoSlug& repo);

QCoro::Task<GitHubResult<std::string>> tokenWith(Tools tools, RepoSlug repo, TokenPlan tokenPlan)
{
    PlanFor plan = [repo, tokenPlan](const std::filesystem::path& gh) { return tokenPlan(gh, repo); };
    auto output = co_await runLocatedGh(std::move(tools), std::move(plan), Reporting::of(repo, invalidToken));
    if (auto* error = std::get_if<GitHubError>(&output))
        co_return *error;
    auto response = decoded<TokenResponse>(std::get<Bytes>(output));
    if (!response)
        co_return GitHubError::other(invalidToken);
    co_return std::move(response->token);
}

// "PR #<n>" for a run of a pull request, else its branch, else its workflow's name.
std::string titlePrefix(const GitHubWorkflowRun& run)
{
    if (run.pullRequests && !run.pullRequests->empty())
        return "PR #" + std::to_string(run.pullRequests->front().number);
    if (run.headBranch && !run.headBranch->empty())
        return *run.headBranch;
    if (run.name)
        return *run.name;
    return "Workflow";
}

void addTitles(JobTitles& titles, const GitHubWorkflowRun& run, const GitHubRunJobsResponse& jobs)
{
    const std::string prefix = titlePrefix(run);
    for (const auto& job : jobs.jobs)
        if (job.runnerID)
            titles[*job.runnerID] = prefix + " \u00B7 " + job.name;
}

QCoro::Task<JobTitles> jobTitlesWith(Tools tools, RepoSlug repo)
{
    JobTitles titles;
    const auto gh = locateGh(tools);
    if (!gh)
        co_return titles;
    auto runsOutput = co_await runGh(tools.commandRunner, GitHubCLI::listInProgressRunsCommand(*gh, repo), Reporting::of(repo));
    const auto* runsBytes = std::get_if<Bytes>(&runsOutput);
    const auto runs = runsBytes ? decoded<GitHubWorkflowRunsResponse>(*runsBytes) : std::nullopt;
    if (!runs)
        co_return titles;
    const auto count = std::min(runs->workflowRuns.size(), LiveGitHubClient::maxRunsForJobTitles);
    for (std::size_t index = 0; index < count; ++index) {
        const auto& run = runs->workflowRuns[index];
        auto jobsOutput =
            co_await runGh(tools.commandRunner, GitHubCLI::listRunJobsCommand(*gh, repo, run.id), Reporting::of(repo));
        const auto* jobsBytes = std::get_if<Bytes>(&jobsOutput);
        const auto jobs = jobsBytes ? decoded<GitHubRunJobsResponse>(*jobsBytes) : std::nullopt;
        if (jobs)
            addTitles(titles, run, *jobs);
    }
    co_return titles;
}

} // namespace

LiveGitHubClient::LiveGitHubClient(std::shared_ptr<CommandRunning> commandRunner,
                                   std::shared_ptr<const FileSystemReader> fileReader,
                                   GitHubCLI::GhLocations gh)
    : tools_{std::move(commandRunner), std::move(fileReader), std::move(gh)}
{
}

// Each operation hands a copy of the tools to a free coroutine, so nothing refers to this object
// once the operation has suspended.
QCoro::Task<std::optional<GitHubError>> LiveGitHubClient::authStatus(std::string host)
{
    return authStatusWith(tools_, std::move(host));
}

QCoro::Task<GitHubResult<std::vector<GitHubRunner>>> LiveGitHubClient::listRunners(RepoSlug repo)
{
    return listRunnersWith(tools_, std::move(repo));
}

QCoro::Task<GitHubResult<std::optional<GitHubRunner>>> LiveGitHubClient::runner(RepoSlug repo, std::int64_t runnerID)
{
    return runnerWith(tools_, std::move(repo), runnerID);
}

QCoro::Task<JobTitles> LiveGitHubClient::jobTitles(RepoSlug repo)
{
    return jobTitlesWith(tools_, std::move(repo));
}

QCoro::Task<GitHubResult<std::string>> LiveGitHubClient::registrationToken(RepoSlug repo)
{
    return tokenWith(tools_, std::move(repo), &GitHubCLI::registrationTokenCommand);
}

QCoro::Task<GitHubResult<std::string>> LiveGitHubClient::removeToken(RepoSlug repo)
{
    return tokenWith(tools_, std::move(repo), &GitHubCLI::removeTokenCommand);
}

} // namespace corvane
