// Corvane's GitHub client through Debian's real gh, against the project's local GitHub: the
// argument lists gh accepts, what it prints for each of GitHub's failures, and how it pages.
#include "LocalGitHub.h"
#include "TableCases.h"

#include "AsyncTest.h"
#include "services/LiveCommandRunner.h"
#include "services/LiveGitHubClient.h"
#include "filesystem/SystemFileSystemReader.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace corvane::realgh {
namespace {

using corvane::testing::awaitTask;
using nlohmann::json;
using Runners = std::vector<GitHubRunner>;

const std::filesystem::path realGh = CORVANE_REAL_GH;
const std::string repoName = "octo-org/build-tools";

// The dereference relies on make() accepting these two fixed names.
RepoSlug slug()
{
    return *RepoSlug::make("octo-org", "build-tools");
}

// The plans' time-outs, at most `cap` seconds: a hang is then seen in seconds, not minutes.
class CappedTimeouts : public CommandRunning {
public:
    explicit CappedTimeouts(double cap) : cap_(cap) {}
    QCoro::Task<CommandResult> run(CommandSpec spec) override
    {
        // Only shortens: with a cap of 3, a plan of 30 seconds gets 3 and a plan of 1 second keeps
        // 1.
        spec.timeout = std::min(spec.timeout, cap_);
        co_return co_await live_->run(std::move(spec));
    }

private:
    double cap_;
    std::shared_ptr<CommandRunning> live_ = std::make_shared<LiveCommandRunner>(std::chrono::milliseconds(2000));
};

// A loopback port nothing listens on (taken from the kernel, then let go).
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The address starts zeroed, and binding to port 0 makes the kernel choose a free one.
    // getsockname then reads back the choice, in network byte order, hence the ntohs at the end.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Tries the very thing the test needs instead of checking for privileges. A missing unshare
// command gives a non-zero status too, so that case is also skipped.
bool canUnshareNetwork()
{
    return std::system("unshare -n true >/dev/null 2>&1") == 0;
}

// Both hosts get a token and a login of their own, so a request carrying the other host's token
// can be told apart. The Enterprise host starts without repositories; the tests that need one add
// it.
json fixtureWith(json runners, json failures = json::array())
{
    return {{"hosts",
             {{"github.com", {{"token", gitHubToken}, {"login", "octocat"}, {"repos", {{repoName, {{"runners", runners}}}}}}},
              {enterpriseHost, {{"token", enterpriseToken}, {"login", "octo-ghe"}, {"repos", json::object()}}}}},
            {"failures", failures}};
}

// The server is started once per suite because its start is slow, and is shared by that suite's
// tests. What one test serves would therefore reach the next one, so SetUp puts the plain
// two-runner fixture back each time.
class RealGh : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<LocalGitHub>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so a missing gh gives this one
        // clear message.
        ASSERT_TRUE(std::filesystem::exists(realGh)) << "gh is not installed: run scripts/install-deps";
        server_->serve(fixtureWith(runnerRecords(2)));
    }

    // The path can be replaced, which lets a test put a wrapper script in gh's place. Every client
    // shares the fixture's capped command runner.
    LiveGitHubClient client(std::optional<std::filesystem::path> gh = realGh) const
    {
        return LiveGitHubClient(commands_, std::make_shared<SystemFileSystemReader>(), {{}, std::move(gh)});
    }

    static inline std::unique_ptr<LocalGitHub> server_;
    // Three seconds bounds the "hang" row, whose server does not answer.
    std::shared_ptr<CommandRunning> commands_ = std::make_shared<CappedTimeouts>(3);
};

// One way for gh to fail, with the result expected from two different calls: listing the runners
// and checking the sign-in.
struct FailureRow {
    const char* name;
    const char* serverFailure;                           // the local GitHub's failure kind, or empty
    std::map<std::string, std::optional<std::string>> environment; // changes over the server's
    GitHubError listError;
    // nullopt means that the sign-in check still succeeds although the listing fails.
    std::optional<GitHubError> signInError;
};

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class RealGhFailures : public RealGh, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(RealGhFailures, AreClassifiedFromWhatGhPrints)
{
    const FailureRow& row = GetParam();
    json failures = json::array();
    // An empty kind adds no failure; those rows break the environment instead. Most failures are
    // limited to paths with "/actions/", so the sign-in check gets through. A bad certificate is
    // not tied to that path, and its row expects the sign-in to fail as well.
    if (*row.serverFailure)
        failures.push_back({{"host", "github.com"}, {"match", std::string(row.name) == "untrustedCertificate" ? "" : "/actions/"},
                            {"kind", row.serverFailure}});
    server_->serve(fixtureWith(runnerRecords(2), failures));
    auto environment = server_->ghEnvironment();
    // The row's changes go on top of the server's settings, and a nullopt among them removes a
    // variable.
    for (const auto& [name, value] : row.environment)
        environment[name] = value;
    // The table cannot hold a port that is only known at run time, so the row carries this marker
    // and the real address is put in here.
    if (environment.count("CORVANE_PROXY_PORT_CLOSED"))
        environment["HTTPS_PROXY"] = "http://127.0.0.1:" + std::to_string(closedPort());
    // The marker is meant for this test alone and must not reach gh's environment.
    environment.erase("CORVANE_PROXY_PORT_CLOSED");
    // Has to be in place before the client runs gh, which inherits the variables, and must last
    // until both calls are done.
    ScopedEnvironment scoped(environment);

    auto github = client();
    EXPECT_EQ(awaitTask(github.listRunners(slug())), GitHubResult<Runners>(row.listError));
    EXPECT_EQ(awaitTask(github.authStatus("github.com")), row.signInError);
}

const auto needsAdmin = GitHubError::needsAdmin(repoName);
// What the sign-in check says for any failure to verify the token: "authentication failed".
const auto signInFailed = GitHubError::other("gh exited with 1");
const std::map<std::string, std::optional<std::string>> unchanged;

// Three different refusals end as needsAdmin, among them the 404, which GitHub also gives for a
// repository the token may not see. The "hang" row becomes a network error through the capped
// time-out. The "signedOut" row removes both tokens and points gh at a folder that does not exist,
// so no stored account can step in.
INSTANTIATE_TEST_SUITE_P(
    All, RealGhFailures,
    ::testing::Values(
        FailureRow{"badCredentials", "unauthorized", unchanged, GitHubError::signedOut(), std::nullopt},
        FailureRow{"mustHaveAdminRights", "needsAdmin", unchanged, needsAdmin, std::nullopt},
        FailureRow{"resourceNotAccessible", "notAccessible", unchanged, needsAdmin, std::nullopt},
        FailureRow{"notFound", "notFound", unchanged, needsAdmin, std::nullopt},
        FailureRow{"rateLimitWith403", "rateLimited403", unchanged, GitHubError::rateLimited(), std::nullopt},
        FailureRow{"secondaryRateLimitWith429", "rateLimited429", unchanged, GitHubError::rateLimited(), std::nullopt},
        FailureRow{"serverError", "serverError", unchanged, GitHubError::other("gh exited with 1"), std::nullopt},
        FailureRow{"droppedConnection", "drop", unchanged, GitHubError::networkError(), std::nullopt},
        FailureRow{"connectionReset", "reset", unchanged, GitHubError::networkError(), std::nullopt},
        FailureRow{"hang", "hang", unchanged, GitHubError::networkError(), std::nullopt},
        FailureRow{"untrustedCertificate", "untrustedCertificate", unchanged, GitHubError::networkError(), signInFailed},
        FailureRow{"proxyRefused", "", {{"CORVANE_PROXY_PORT_CLOSED", "1"}}, GitHubError::networkError(), signInFailed},
        FailureRow{"signedOut", "", {{"GH_TOKEN", std::nullopt}, {"GH_ENTERPRISE_TOKEN", std::nullopt}, {"GH_CONFIG_DIR", "/nonexistent/gh-config"}},
                   GitHubError::signedOut(), GitHubError::signedOut()}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

// Without any network (a namespace of its own has none), gh cannot even look the host up.
TEST_F(RealGh, AHostThatCannotBeLookedUpIsANetworkError)
{
    if (!canUnshareNetwork())
        GTEST_SKIP() << "cannot make a network namespace here";
    const auto wrapper = server_->folder() / "gh-without-network";
    {
        // The block closes the script before it is run, since Linux can refuse to execute a file
        // that is still open for writing.
        std::ofstream out(wrapper);
        // The pure Go resolver: its queries are sockets of the namespace, never a host service's.
        out << "#!/bin/sh\nexec env GODEBUG=netdns=go unshare -n " << realGh.string() << " \"$@\"\n";
    }
    // A file made by ofstream has no execute permission, so it is added here.
    std::filesystem::permissions(wrapper, std::filesystem::perms(0755));
    auto environment = server_->ghEnvironment();
    environment["HTTPS_PROXY"] = std::nullopt;
    ScopedEnvironment scoped(environment);
    EXPECT_EQ(awaitTask(client(wrapper).listRunners(slug())), GitHubResult<Runners>(GitHubError::networkError()));
}

// A GitHub Enterprise Server host: gh speaks https://HOST/api/v3/ there, with GH_ENTERPRISE_TOKEN.
class RealGhEnterprise : public RealGh {
protected:
    static RepoSlug enterpriseSlug() { return *RepoSlug::make("corp", "app", enterpriseHost); }

    // Adds "corp/app" on the Enterprise host only, with 31 runners from id 500 on. The github.com
    // part keeps its two runners from id 1, so an answer from the wrong host cannot pass for the
    // right one.
    void serveEnterprise(json failures = json::array()) const
    {
        json fixture = fixtureWith(runnerRecords(2), std::move(failures));
        fixture["hosts"][enterpriseHost]["repos"]["corp/app"] = {{"runners", runnerRecords(31, 500)}};
        server_->serve(fixture);
    }
};

// Thirty-one is one more than GitHub's default page of 30, so a client that stopped after such a
// page would miss the runner with id 530.
TEST_F(RealGhEnterprise, SignsInAndListsEveryPageOnItsOwnHost)
{
    serveEnterprise();
    ScopedEnvironment scoped(server_->ghEnvironment());
    auto github = client();
    EXPECT_EQ(awaitTask(github.authStatus(enterpriseHost)), std::nullopt);
    const auto listed = awaitTask(github.listRunners(enterpriseSlug()));
    // Must be fatal, as std::get below throws if the result holds an error.
    ASSERT_TRUE(std::holds_alternative<Runners>(listed));
    EXPECT_EQ(std::get<Runners>(listed).size(), 31u);
    EXPECT_EQ(std::get<Runners>(listed).front().id, 500);
    EXPECT_EQ(awaitTask(github.registrationToken(enterpriseSlug())), GitHubResult<std::string>("TESTTOKENREGISTRATION"));
}

// The error has to name the Enterprise host, or the user would be told to sign in to the wrong
// one.
TEST_F(RealGhEnterprise, ARefusedTokenIsSignedOutOfThatHost)
{
    serveEnterprise(json::array({{{"host", enterpriseHost}, {"match", "/actions/"}, {"kind", "unauthorized"}}}));
    ScopedEnvironment scoped(server_->ghEnvironment());
    EXPECT_EQ(awaitTask(client().listRunners(enterpriseSlug())),
              GitHubResult<Runners>(GitHubError::signedOut(enterpriseHost)));
}

TEST_F(RealGhEnterprise, WithoutItsTokenTheHostIsSignedOut)
{
    serveEnterprise();
    auto environment = server_->ghEnvironment();
    // Only this token goes; GH_TOKEN stays set, which is why the last check still finds github.com
    // signed in.
    environment["GH_ENTERPRISE_TOKEN"] = std::nullopt;
    ScopedEnvironment scoped(environment);
    auto github = client();
    EXPECT_EQ(awaitTask(github.listRunners(enterpriseSlug())), GitHubResult<Runners>(GitHubError::signedOut(enterpriseHost)));
    EXPECT_EQ(awaitTask(github.authStatus(enterpriseHost)), GitHubError::signedOut(enterpriseHost));
    EXPECT_EQ(awaitTask(github.authStatus("github.com")), std::nullopt) << "github.com keeps its own token";
}

struct PagingRow {
    const char* name;
    std::size_t runners;
    int totalCountOffset; // what GitHub's total says beyond the runners it lists
};

void PrintTo(const PagingRow& row, std::ostream* out)
{
    *out << row.name;
}

class RealGhPaging : public RealGh, public ::testing::WithParamInterface<PagingRow> {};

// The runners that arrive are weighed against the total GitHub states. With 250 listed and an
// offset of 1 the total says 251, and the whole result becomes an error instead of a list that is
// silently one short.
TEST_P(RealGhPaging, ReadsEveryPageAndTrustsOnlyAWholeList)
{
    json fixture = fixtureWith(runnerRecords(GetParam().runners));
    fixture["hosts"]["github.com"]["repos"][repoName]["totalCountOffset"] = GetParam().totalCountOffset;
    server_->serve(fixture);
    ScopedEnvironment scoped(server_->ghEnvironment());

    const auto listed = awaitTask(client().listRunners(slug()));
    if (GetParam().totalCountOffset != 0) {
        EXPECT_EQ(listed, GitHubResult<Runners>(GitHubError::other("Incomplete runner list from GitHub")));
        return;
    }
    // The message is only evaluated when the assertion fails, and then the variant does hold a
    // GitHubError.
    ASSERT_TRUE(std::holds_alternative<Runners>(listed)) << std::get<GitHubError>(listed).kind.index();
    const Runners& runners = std::get<Runners>(listed);
    ASSERT_EQ(runners.size(), GetParam().runners);
    // The ids were handed out from 1 on, so a page that is skipped, repeated or out of order shows
    // at the first index where it matters.
    for (std::size_t index = 0; index < runners.size(); ++index)
        EXPECT_EQ(runners[index].id, std::int64_t(index) + 1) << "in GitHub's order";
}

INSTANTIATE_TEST_SUITE_P(All, RealGhPaging,
                         ::testing::Values(PagingRow{"thirtyOne", 31, 0}, PagingRow{"twoHundredFifty", 250, 0},
                                           PagingRow{"aTotalBeyondTheListedRunners", 250, 1}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

// The expected result has three shapes: a runner, an empty optional for one that GitHub no longer
// has, and an error for a question left unanswered.
struct SingleRunnerRow {
    const char* name;
    std::int64_t runnerID;
    const char* serverFailure; // the local GitHub's failure kind for that runner, or empty
    GitHubResult<std::optional<GitHubRunner>> expected;
};

CORVANE_TABLE_CASE_PRINTS(SingleRunnerRow, row.name)

class RealGhSingleRunner : public RealGh, public ::testing::WithParamInterface<SingleRunnerRow> {};

// Only GitHub's own 404 for the id says the runner is gone; every other failure stays a failure.
TEST_P(RealGhSingleRunner, OnlyA404SaysGitHubDroppedTheRunner)
{
    const SingleRunnerRow& row = GetParam();
    json failures = json::array();
    // The match contains the id, so the failure hits the request for this one runner. For id 2 it
    // is "/runners/2".
    if (*row.serverFailure)
        failures.push_back({{"host", "github.com"}, {"match", "/runners/" + std::to_string(row.runnerID)}, {"kind", row.serverFailure}});
    server_->serve(fixtureWith(runnerRecords(2), failures));
    ScopedEnvironment scoped(server_->ghEnvironment());

    EXPECT_EQ(awaitTask(client().runner(slug(), row.runnerID)), row.expected);
}

// Must agree field by field with the second entry of runnerRecords(2): index 1 gives the id 2 and
// the name "fleet-1", and the labels keep their names only.
GitHubRunner secondRunner()
{
    return {2, "fleet-1", "Linux", "online", false, {{"self-hosted"}, {"Linux"}}};
}

// The fixture holds the ids 1 and 2, so asking for 9 gets a real 404 without any failure being set
// up. That row expects a success with nothing in it, while the last three must not be mistaken for
// a deletion.
INSTANTIATE_TEST_SUITE_P(
    All, RealGhSingleRunner,
    ::testing::Values(SingleRunnerRow{"registered", 2, "", std::optional(secondRunner())},
                      SingleRunnerRow{"deleted", 9, "", std::optional<GitHubRunner>()},
                      SingleRunnerRow{"mustHaveAdminRights", 2, "needsAdmin", GitHubError::needsAdmin(repoName)},
                      SingleRunnerRow{"rateLimited", 2, "rateLimited403", GitHubError::rateLimited()},
                      SingleRunnerRow{"badCredentials", 2, "unauthorized", GitHubError::signedOut()}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST_F(RealGh, HandsBackTokensAndComposesJobTitles)
{
    json fixture = fixtureWith(runnerRecords(2));
    // A reference into the fixture, so the runs and jobs added through it are part of what is
    // served.
    json& repo = fixture["hosts"]["github.com"]["repos"][repoName];
    repo["runs"] = {{{"id", 77}, {"name", "CI"}, {"head_branch", "main"}, {"status", "in_progress"},
                     {"pull_requests", {{{"number", 42}}}}}};
    // Jobs are filed under their run's id, written as a string because JSON keys are strings; "77"
    // has to match the run above.
    repo["jobs"] = {{"77", {{{"id", 1}, {"name", "build (linux)"}, {"runner_id", 2}, {"runner_name", "fleet-1"}}}}};
    server_->serve(fixture);
    ScopedEnvironment scoped(server_->ghEnvironment());

    auto github = client();
    EXPECT_EQ(awaitTask(github.registrationToken(slug())), GitHubResult<std::string>("TESTTOKENREGISTRATION"));
    EXPECT_EQ(awaitTask(github.removeToken(slug())), GitHubResult<std::string>("TESTTOKENREMOVE"));
    // The title joins two answers: run 77 supplies pull request 42, and its job supplies the name
    // and the runner id 2, which is the key of the map. The branch "main" does not appear in the
    // title.
    EXPECT_EQ(awaitTask(github.jobTitles(slug())), (JobTitles{{2, "PR #42 \u00B7 build (linux)"}}));
}

} // namespace
} // namespace corvane::realgh
