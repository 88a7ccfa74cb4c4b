/*
 * Checks how LiveGitHubClient turns its calls into gh command lines and gh's output into results
 * or errors, with a scripted command runner in place of gh. A test scripts an outcome for an exact
 * argument list, awaits the client's task, and compares both the value and the commands that were
 * recorded. An in-memory file system decides whether gh counts as installed. The argument lists
 * defined at the top serve as keys for the scripted outcomes and as expected commands, so they
 * must equal what the client sends, word for word.
 */
#include "services/LiveGitHubClient.h"
#include "TableCases.h"

#include "AsyncTest.h"
#include "InMemoryFileSystem.h"
#include "ScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::awaitTask;
using testing::InMemoryFileSystem;
using testing::ScriptedCommandRunner;
using Arguments = std::vector<std::string>;

const std::string gh = "/opt/homebrew/bin/gh";
// Only the first of these places exists in the fixture's file system.
const std::vector<std::filesystem::path> searchPlaces = {gh, "/usr/local/bin/gh", "/usr/bin/gh"};
const std::string header = "X-GitHub-Api-Version: 2022-11-28";
const std::string apiPrefix = "repos/octo-org/build-tools/actions/";

// make returns an optional. It is dereferenced unchecked because both names are valid constants.
RepoSlug slug()
{
    return *RepoSlug::make("octo-org", "build-tools");
}

// The order of the words is part of the expectation, since commands are compared as whole lists.
Arguments apiGet(const std::string& path)
{
    return {"api", "--hostname", "github.com", "-H", header, apiPrefix + path};
}

// Used for the token endpoints, which create something and therefore need POST.
Arguments apiPost(const std::string& path)
{
    return {"api", "-X", "POST", "--hostname", "github.com", "-H", header, apiPrefix + path};
}

const Arguments authArguments = {"auth", "status", "--hostname", "github.com"};
// Written out because of --paginate, which apiGet does not add. The lists from here on use header
// and apiPrefix while they are being initialised, so those constants must stay above them in this
// file.
const Arguments runnersArguments = {"api", "--paginate", "--hostname", "github.com", "-H", header, apiPrefix + "runners"};
const Arguments runsArguments = apiGet("runs?status=in_progress");
const Arguments registrationArguments = apiPost("runners/registration-token");
const Arguments removalArguments = apiPost("runners/remove-token");

Arguments jobsArguments(std::int64_t runID)
{
    return apiGet("runs/" + std::to_string(runID) + "/jobs");
}

class LiveGitHubClientTest : public ::testing::Test {
protected:
    // gh is installed unless a test removes it.
    LiveGitHubClientTest() { files_->addFile(gh); }

    // Each call makes a new client over the same runner and file system, so the recorded commands
    // add up across the clients of one test.
    LiveGitHubClient client(std::optional<std::filesystem::path> ghOverride = std::nullopt)
    {
        return LiveGitHubClient(runner_, files_, {searchPlaces, std::move(ghOverride)});
    }

    // Shared with the clients, so a test can still script and inspect the runner after handing it
    // over.
    std::shared_ptr<ScriptedCommandRunner> runner_ = std::make_shared<ScriptedCommandRunner>();
    std::shared_ptr<InMemoryFileSystem> files_ = std::make_shared<InMemoryFileSystem>();
};

TEST_F(LiveGitHubClientTest, WithoutGhNothingRuns)
{
    files_->remove(gh);
    auto github = client();
    EXPECT_EQ(awaitTask(github.authStatus("github.com")), GitHubError::ghNotInstalled());
    EXPECT_EQ(awaitTask(github.listRunners(slug())), (GitHubResult<std::vector<GitHubRunner>>(GitHubError::ghNotInstalled())));
    // Job titles have no way to report an error, so a missing gh shows as an empty map.
    EXPECT_EQ(awaitTask(github.jobTitles(slug())), JobTitles{});
    EXPECT_EQ(awaitTask(github.registrationToken(slug())), GitHubResult<std::string>(GitHubError::ghNotInstalled()));
    EXPECT_EQ(awaitTask(github.removeToken(slug())), GitHubResult<std::string>(GitHubError::ghNotInstalled()));
    EXPECT_TRUE(runner_->received().empty());
}

TEST_F(LiveGitHubClientTest, AnOverrideReplacesTheSearch)
{
    files_->addFile("/sim/bin/gh");
    // A missing override is an error even though gh exists at a search place: the override
    // replaces the search and does not merely go first.
    EXPECT_EQ(awaitTask(client("/sim/bin/missing-gh").authStatus("github.com")), GitHubError::ghNotInstalled());
    EXPECT_EQ(awaitTask(client("/sim/bin/gh").authStatus("github.com")), std::nullopt);
    // One command for two clients: the one with the missing override must not have run anything.
    ASSERT_EQ(runner_->received().size(), 1u);
    EXPECT_EQ(runner_->received()[0].executableURL, "/sim/bin/gh");
}

TEST_F(LiveGitHubClientTest, RunsEachPlanFieldByField)
{
    auto github = client();
    // The results are ignored here, as only the recorded commands count.
    awaitTask(github.authStatus("github.com"));
    awaitTask(github.listRunners(slug()));
    // Complete specs are compared, not just the arguments, so a change to the executable or to the
    // last number (15 for the sign-in check, 120 for the runner list) also fails here.
    const std::vector<CommandSpec> expected = {
        {gh, authArguments, {}, std::nullopt, 15},
        {gh, runnersArguments, {}, std::nullopt, 120},
    };
    EXPECT_EQ(runner_->received(), expected);
}

TEST_F(LiveGitHubClientTest, ASignInAnswerPastWhatIsKeptIsInvalid)
{
    // The runner can answer with an error of its own instead of an exit status. This one means
    // that gh did answer, so it is reported as an invalid answer and not as a network error.
    runner_->respond(authArguments, CommandRunnerError::outputTooLarge());
    EXPECT_EQ(awaitTask(client().authStatus("github.com")), GitHubError::other("Invalid answer from gh"));
}

TEST_F(LiveGitHubClientTest, AnEnterpriseRepositoryIsAskedOfItsOwnHost)
{
    // The third argument sets the host. It must reach both --hostname and the errors, while the
    // API path still holds only owner and name.
    const auto enterprise = *RepoSlug::make("corp", "app", "ghe.example.com");
    const Arguments signIn = {"auth", "status", "--hostname", "ghe.example.com"};
    const Arguments list = {"api", "--paginate", "--hostname", "ghe.example.com", "-H", header, "repos/corp/app/actions/runners"};
    runner_->respond(signIn, ScriptedCommandRunner::failure(1, "You are not logged into any GitHub hosts. Run gh auth login"));
    runner_->respond(list, ScriptedCommandRunner::failure(1, "gh: Bad credentials (HTTP 401)"));
    auto github = client();
    // The sign-in check reaches this error from gh's advice to log in, and the listing from an
    // HTTP 401. Both must name the enterprise host, so that the user signs in at the right place.
    EXPECT_EQ(awaitTask(github.authStatus("ghe.example.com")), GitHubError::signedOut("ghe.example.com"));
    EXPECT_EQ(awaitTask(github.listRunners(enterprise)),
              GitHubResult<std::vector<GitHubRunner>>(GitHubError::signedOut("ghe.example.com")));
    EXPECT_EQ(runner_->receivedArguments(), (std::vector<Arguments>{signIn, list}));
}

TEST_F(LiveGitHubClientTest, SignInCheckReportsTheHostInNeedsAdmin)
{
    // The same 404 text names the repository when it comes from a repository call. A sign-in check
    // has no repository, so the host takes its place.
    runner_->respond(authArguments, ScriptedCommandRunner::failure(1, "HTTP 404: Not Found"));
    EXPECT_EQ(awaitTask(client().authStatus("github.com")), GitHubError::needsAdmin("github.com"));
}

TEST_F(LiveGitHubClientTest, ListsRunnersInGitHubsOrder)
{
    // The ids run 23 then 7, so sorting them would be noticed. The second runner has no os, which
    // must become nullopt and not spoil the list.
    runner_->respond(runnersArguments, ScriptedCommandRunner::success(R"({"total_count": 2, "runners": [
        {"id": 23, "name": "mac-mini-2", "os": "macOS", "status": "online", "busy": true, "labels": [{"name": "gpu"}]},
        {"id": 7, "name": "mac-mini-1", "status": "offline", "busy": false, "labels": []}]})"));
    const std::vector<GitHubRunner> expected = {
        {23, "mac-mini-2", "macOS", "online", true, {{"gpu"}}},
        {7, "mac-mini-1", std::nullopt, "offline", false, {}},
    };
    EXPECT_EQ(awaitTask(client().listRunners(slug())), GitHubResult<std::vector<GitHubRunner>>(expected));
    EXPECT_EQ(runner_->receivedArguments(), std::vector<Arguments>{runnersArguments});
}

TEST_F(LiveGitHubClientTest, ListsRunnersOfEveryPage)
{
    // With --paginate the pages arrive as JSON documents one after the other, with nothing between
    // them. total_count is 2 on both pages though each holds one runner, so completeness can only
    // be judged over the pages together.
    runner_->respond(runnersArguments, ScriptedCommandRunner::success(
        R"({"total_count":2,"runners":[{"id":23,"name":"a","status":"online","busy":false,"labels":[]}]})"
        R"({"total_count":2,"runners":[{"id":7,"name":"b","status":"offline","busy":false,"labels":[]}]})"));
    auto listed = awaitTask(client().listRunners(slug()));
    // Fatal, because std::get on the error alternative would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<GitHubRunner>>(listed));
    EXPECT_EQ(std::get<std::vector<GitHubRunner>>(listed).size(), 2u);
}

// One outcome with the error expected from each kind of call. The two differ where the output
// itself is at fault, since a runner list and a token are parsed separately.
struct FailureCase {
    const char* description;
    ScriptedCommandRunner::Outcome outcome;
    GitHubError runnersError;
    GitHubError tokenError;
};

// Has to be in the same namespace as FailureCase for GoogleTest to find it. It prints the
// description in place of the raw value.
void PrintTo(const FailureCase& failureCase, std::ostream* out)
{
    *out << failureCase.description;
}

const auto needsAdmin = GitHubError::needsAdmin("octo-org/build-tools");

class LiveGitHubClientFailures : public LiveGitHubClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LiveGitHubClientFailures, BecomeGitHubErrors)
{
    // The same outcome is scripted for the three commands, so each row tests the listing and both
    // token calls.
    for (const auto& arguments : {runnersArguments, registrationArguments, removalArguments})
        runner_->respond(arguments, GetParam().outcome);
    auto github = client();
    EXPECT_EQ(awaitTask(github.listRunners(slug())), GitHubResult<std::vector<GitHubRunner>>(GetParam().runnersError));
    EXPECT_EQ(awaitTask(github.registrationToken(slug())), GitHubResult<std::string>(GetParam().tokenError));
    EXPECT_EQ(awaitTask(github.removeToken(slug())), GitHubResult<std::string>(GetParam().tokenError));
}

// A timeout outweighs an exit status of 0. The two rows with broken UTF-8 contain HTTP 401, yet
// end as "gh exited with 4", because the whole text reads as empty and nothing is left to
// classify. The wrong-shape body holds both a runner without its required fields and a numeric
// token, so it fails either parser. A list with 1 runner of 31, or without a total, is refused as
// incomplete and not shown as if it were whole.
INSTANTIATE_TEST_SUITE_P(
    All, LiveGitHubClientFailures,
    ::testing::Values(
        FailureCase{"timed out with exit 0", ScriptedCommandRunner::timedOut(0), GitHubError::networkError(),
                    GitHubError::networkError()},
        FailureCase{"timed out", ScriptedCommandRunner::timedOut(), GitHubError::networkError(), GitHubError::networkError()},
        FailureCase{"output past what is kept", CommandRunnerError::outputTooLarge(),
                    GitHubError::other("Invalid JSON from GitHub"), GitHubError::other("Invalid token JSON")},
        FailureCase{"launch failed", CommandRunnerError::launchFailed(), GitHubError::networkError(),
                    GitHubError::networkError()},
        FailureCase{"relative path", CommandRunnerError::relativeExecutablePath(), GitHubError::networkError(),
                    GitHubError::networkError()},
        FailureCase{"classified", ScriptedCommandRunner::failure(1, "HTTP 404: Not Found"), needsAdmin, needsAdmin},
        FailureCase{"rate limited", ScriptedCommandRunner::failure(1, "API rate limit exceeded"), GitHubError::rateLimited(),
                    GitHubError::rateLimited()},
        FailureCase{"stderr not UTF-8 reads as empty", ScriptedCommandRunner::failure(4, "HTTP 401 \xFF\xFE"),
                    GitHubError::other("gh exited with 4"), GitHubError::other("gh exited with 4")},
        FailureCase{"stderr cut inside a character", ScriptedCommandRunner::failure(4, "HTTP 401 \xC3"),
                    GitHubError::other("gh exited with 4"), GitHubError::other("gh exited with 4")},
        FailureCase{"not JSON", ScriptedCommandRunner::success("<html>"), GitHubError::other("Invalid JSON from GitHub"),
                    GitHubError::other("Invalid token JSON")},
        FailureCase{"JSON of the wrong shape", ScriptedCommandRunner::success(R"({"runners": [{"id": 1}], "token": 5})"),
                    GitHubError::other("Invalid JSON from GitHub"), GitHubError::other("Invalid token JSON")},
        FailureCase{"a runner list short of its total", ScriptedCommandRunner::success(
                        R"({"total_count": 31, "runners": [{"id":1,"name":"a","status":"online","busy":false,"labels":[]}]})"),
                    GitHubError::other("Incomplete runner list from GitHub"), GitHubError::other("Invalid token JSON")},
        FailureCase{"a runner list without its total", ScriptedCommandRunner::success(R"({"runners": []})"),
                    GitHubError::other("Incomplete runner list from GitHub"), GitHubError::other("Invalid token JSON")},
        FailureCase{"empty output", ScriptedCommandRunner::success(""), GitHubError::other("Invalid JSON from GitHub"),
                    GitHubError::other("Invalid token JSON")}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST_F(LiveGitHubClientTest, TokensAreHandedBackUnchanged)
{
    // The additional expires_at is ignored, and the second answer shows that it may be absent.
    runner_->respond(registrationArguments,
                     ScriptedCommandRunner::success(R"({"token": "AREGTOKEN", "expires_at": "2026-01-01T00:00:00Z"})"));
    runner_->respond(removalArguments, ScriptedCommandRunner::success(R"({"token": "AREMTOKEN"})"));
    auto github = client();
    EXPECT_EQ(awaitTask(github.registrationToken(slug())), GitHubResult<std::string>("AREGTOKEN"));
    EXPECT_EQ(awaitTask(github.removeToken(slug())), GitHubResult<std::string>("AREMTOKEN"));
    EXPECT_EQ(runner_->receivedArguments(), (std::vector<Arguments>{registrationArguments, removalArguments}));
    // Asking for a token must not put anything into the command's environment.
    for (const auto& spec : runner_->received())
        EXPECT_TRUE(spec.environment.empty());
}

// Places raw JSON members after the id: runJSON(1, R"("name": "A")") gives {"id": 1, "name": "A"},
// and empty fields give {"id": 5} without a dangling comma.
std::string runJSON(std::int64_t id, const std::string& fields)
{
    return R"({"id": )" + std::to_string(id) + (fields.empty() ? "" : ", " + fields) + "}";
}

// total_count stays 9 however many runs are passed. Unlike the runner list, the run list is
// accepted when it is shorter than its total.
std::string runsJSON(const std::vector<std::string>& runs)
{
    std::string joined;
    for (const auto& run : runs)
        joined += (joined.empty() ? "" : ", ") + run;
    return R"({"total_count": 9, "workflow_runs": [)" + joined + "]}";
}

TEST_F(LiveGitHubClientTest, JobTitlesAskAtMostFiveRunsOneAfterAnother)
{
    // Seven runs are offered and the jobs of all seven are scripted, so stopping at five is the
    // client's own limit and not a lack of answers.
    std::vector<std::string> runs;
    for (int id = 1; id <= 7; ++id)
        runs.push_back(runJSON(id, R"("head_branch": "b)" + std::to_string(id) + "\""));
    runner_->respond(runsArguments, ScriptedCommandRunner::success(runsJSON(runs)));
    // The runner id equals the run id, so the keys of the result show which runs were asked.
    for (int id = 1; id <= 7; ++id)
        runner_->respond(jobsArguments(id), ScriptedCommandRunner::success(
                                                R"({"jobs": [{"id": 1, "name": "build", "runner_id": )" + std::to_string(id) + "}]}"));

    const auto titles = awaitTask(client().jobTitles(slug()));
    EXPECT_EQ(titles, (JobTitles{{1, "b1 · build"}, {2, "b2 · build"}, {3, "b3 · build"}, {4, "b4 · build"}, {5, "b5 · build"}}));
    // The run list comes first, then the jobs of runs 1 to 5 in the order listed. Runs 6 and 7
    // must not be asked at all.
    std::vector<Arguments> expected = {runsArguments};
    for (int id = 1; id <= 5; ++id)
        expected.push_back(jobsArguments(id));
    EXPECT_EQ(runner_->receivedArguments(), expected);
}

TEST_F(LiveGitHubClientTest, JobTitlesPrefixFollowsPullRequestBranchNameWorkflow)
{
    // Each run leaves out one more source for the prefix. Run 1 takes its first pull request, 42,
    // over its branch, and run 4 takes its branch over its name. Run 2 has an empty branch and
    // falls through to CI. Run 3 has a null branch and an empty name, which is used as it is and
    // leaves the prefix blank. Run 5 has neither and gets "Workflow".
    runner_->respond(runsArguments, ScriptedCommandRunner::success(runsJSON({
                                        runJSON(1, R"("pull_requests": [{"number": 42}, {"number": 7}], "head_branch": "main")"),
                                        runJSON(2, R"("pull_requests": [], "head_branch": "", "name": "CI")"),
                                        runJSON(3, R"("head_branch": null, "name": "")"),
                                        runJSON(4, R"("head_branch": "feature/x", "name": "CI")"),
                                        runJSON(5, ""),
                                    })));
    // The raw string needs its own delimiter, because the job name ends in a bracket followed by a
    // quote, which would close a plain one. Runner ids 101 to 105 keep the five titles apart.
    for (int id = 1; id <= 5; ++id)
        runner_->respond(jobsArguments(id), ScriptedCommandRunner::success(R"j({"jobs": [{"id": 9, "name": "build (macos-14)", "runner_id": )j"
                                                                           + std::to_string(100 + id) + "}]}"));
    EXPECT_EQ(awaitTask(client().jobTitles(slug())), (JobTitles{{101, "PR #42 \u00B7 build (macos-14)"},
                                                                {102, "CI \u00B7 build (macos-14)"},
                                                                {103, " \u00B7 build (macos-14)"},
                                                                {104, "feature/x \u00B7 build (macos-14)"},
                                                                {105, "Workflow \u00B7 build (macos-14)"}}));
}

TEST_F(LiveGitHubClientTest, JobTitlesSkipFailedRunsAndJobsWithoutRunner)
{
    runner_->respond(runsArguments, ScriptedCommandRunner::success(runsJSON({runJSON(1, R"("name": "A")"),
                                                                             runJSON(2, R"("name": "B")"),
                                                                             runJSON(3, R"("name": "C")"),
                                                                             runJSON(4, R"("name": "D")")})));
    // Runner 5 has two jobs and the later one wins, giving "A · second". Jobs whose runner_id is
    // null or absent belong to no runner and are left out.
    runner_->respond(jobsArguments(1), ScriptedCommandRunner::success(R"({"jobs": [
        {"id": 1, "name": "first", "runner_id": 5}, {"id": 2, "name": "queued", "runner_id": null},
        {"id": 3, "name": "second", "runner_id": 5}, {"id": 4, "name": "other"}]})"));
    // A failed command and unreadable output each cost only their own run: run 4 is still asked
    // and adds runner 6.
    runner_->respond(jobsArguments(2), ScriptedCommandRunner::failure(1, "HTTP 404"));
    runner_->respond(jobsArguments(3), ScriptedCommandRunner::success("not json"));
    runner_->respond(jobsArguments(4), ScriptedCommandRunner::success(R"({"jobs": [{"id": 1, "name": "d", "runner_id": 6}]})"));
    EXPECT_EQ(awaitTask(client().jobTitles(slug())), (JobTitles{{5, "A · second"}, {6, "D · d"}}));
}

TEST_F(LiveGitHubClientTest, JobTitlesAreEmptyWhenTheRunsCannotBeRead)
{
    // In the last outcome the command succeeds, but a pull request has no number. That makes the
    // whole run list unreadable, not just that one run.
    for (const ScriptedCommandRunner::Outcome& outcome :
         {ScriptedCommandRunner::Outcome(ScriptedCommandRunner::failure(1, "HTTP 403: admin")),
          ScriptedCommandRunner::Outcome(ScriptedCommandRunner::timedOut(0)),
          ScriptedCommandRunner::Outcome(CommandRunnerError::launchFailed()),
          ScriptedCommandRunner::Outcome(ScriptedCommandRunner::success(R"({"workflow_runs": [{"id": 1, "pull_requests": [{}]}]})"))}) {
        runner_->respond(runsArguments, outcome);
        EXPECT_EQ(awaitTask(client().jobTitles(slug())), JobTitles{});
    }
    // Four outcomes give four run lists and no request for jobs, so nothing further is asked once
    // the list is unusable.
    EXPECT_EQ(runner_->receivedArguments(), std::vector<Arguments>(4, runsArguments));
}

TEST_F(LiveGitHubClientTest, AnOperationOutlivesItsClient)
{
    runner_->respond(runnersArguments, ScriptedCommandRunner::success(R"({"total_count": 0, "runners": []})"));
    // Held by pointer so that the client can be destroyed while its operation is still pending.
    auto github = std::make_unique<LiveGitHubClient>(runner_, files_, GitHubCLI::GhLocations{searchPlaces, std::nullopt});
    auto pending = github->listRunners(slug());
    // The task is awaited only after this, so it must own or share whatever it still needs and may
    // not reach back into the client.
    github.reset();
    EXPECT_EQ(awaitTask(std::move(pending)), GitHubResult<std::vector<GitHubRunner>>(std::vector<GitHubRunner>{}));
}

} // namespace
} // namespace corvane
