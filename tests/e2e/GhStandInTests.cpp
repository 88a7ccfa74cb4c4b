// The gh stand-in: only the argument lists the application builds, GitHub's JSON shapes, and
// gh's failure texts and exit codes where the simulated GitHub asks for them.

#include "E2eSupport.h"
#include "TableCases.h"

#include "GitHubStore.h"
#include "github/GitHubRecords.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using nlohmann::json;

namespace corvane::e2e {
namespace {

constexpr const char* header = "X-GitHub-Api-Version: 2022-11-28";
const std::string runners = "repos/octo-org/build-tools/actions/runners";

// One machine for the whole suite: gh needs no booted launchd.
class GhStandIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { machine_ = std::make_unique<ScenarioMachine>("busy"); }
    static void TearDownTestSuite() { machine_.reset(); }
    // Failures are stored in the shared machine, so one left behind would reach the next test.
    // TearDown runs after a failed assertion too.
    void TearDown() override { clearFailures(); }

    static sim::Sandbox& sandbox() { return **machine_; }
    // Covers 2 repositories times 7 endpoints, 14 pairs, among them each pair the tests here set.
    // A test that sets a failure for another repository or endpoint must extend these lists, or
    // its failure outlives it.
    static void clearFailures()
    {
        for (const char* repo : {"*", "octo-org/build-tools"})
            for (const char* endpoint : {"*", "auth", "runners", "runs", "jobs", "registration-token", "remove-token"})
                sandbox().setGitHubFailure({repo, endpoint, "", 0});
    }

    static inline std::unique_ptr<ScenarioMachine> machine_;
};

TEST_F(GhStandIn, AcceptsExactlyTheApplicationsArgumentLists)
{
    std::vector<std::vector<std::string>> accepted = {
        {"auth", "status", "--hostname", "github.com"},
        ghGet(runners),
        ghList(runners),
        ghGet("repos/octo-org/build-tools/actions/runs?status=in_progress"),
        ghPost(runners + "/registration-token"),
        ghPost(runners + "/remove-token"),
    };
    for (const auto& args : accepted) {
        ToolRun run = gh(sandbox(), args);
        EXPECT_EQ(run.exitCode, 0) << json(args).dump() << "\n" << run.err;
    }
}

TEST_F(GhStandIn, RefusesEveryOtherArgumentList)
{
    // The entries stay close to the accepted lists: a missing or altered header, options in
    // another order, a query that is not expected, a malformed path, or the wrong method for an
    // endpoint. This pins the match to the exact list, not to its meaning.
    std::vector<std::vector<std::string>> refused = {
        {},
        {"auth", "status"},
        {"auth", "status", "--hostname", "github.com", "--show-token"},
        {"api", "--hostname", "github.com", runners},
        {"api", runners},
        {"api", "--hostname", "github.com", "-H", "X-GitHub-Api-Version: 2022-11-27", runners},
        {"api", "-H", header, "--hostname", "github.com", runners},
        {"api", "--hostname", "github.com", "-H", header, runners, "--paginate"},
        {"api", "--hostname", "github.com", "-H", header, runners + "?per_page=100"},
        ghList("repos/octo-org/build-tools/actions/runs?status=in_progress"),
        ghList(runners + "?per_page=100"),
        {"api", "--hostname", "github.com", "-H", header, "/" + runners},
        {"api", "--hostname", "github.com", "-H", header, "repos/octo-org/build-tools/actions/runs"},
        {"api", "--hostname", "github.com", "-H", header, "repos/octo-org/build-tools/actions/runs/12x/jobs"},
        {"api", "--hostname", "github.com", "-H", header, "repos/octo org/build-tools/actions/runners"},
        {"api", "--hostname", "github.com", "-H", header, "repos/../build-tools/actions/runners/x"},
        {"api", "--hostname", "github.com", "-H", header, runners + "/registration-token"},
        {"api", "-X", "POST", "--hostname", "github.com", "-H", header, runners},
        {"api", "-X", "GET", "--hostname", "github.com", "-H", header, runners + "/remove-token"},
        {"api", "--method", "POST", "--hostname", "github.com", "-H", header, runners + "/remove-token"},
        {"api", "-X", "POST", "--hostname", "github.com", "-H", header, runners + "/registration-token", "-f", "a=b"},
    };
    for (const auto& args : refused) {
        ToolRun run = gh(sandbox(), args);
        // Exit code 2 is used for refusals alone in these tests. Simulated GitHub failures end
        // with 1 or 4, so a wrongly built argument list cannot pass for one of them.
        EXPECT_EQ(run.exitCode, 2) << json(args).dump();
        EXPECT_NE(run.err.find("unexpected argument list"), std::string::npos) << json(args).dump();
    }
}

TEST_F(GhStandIn, AnswersInGitHubsShapes)
{
    json list = json::parse(gh(sandbox(), ghGet(runners)).out);
    // The busy scenario registers a single runner here. The assertion also keeps the index below
    // within the array.
    ASSERT_EQ(list.at("runners").size(), 1u);
    const json& runner = list["runners"][0];
    for (const char* key : {"id", "name", "os", "status", "busy", "labels"})
        EXPECT_TRUE(runner.contains(key)) << key;
    EXPECT_EQ(runner["labels"][0]["name"], "self-hosted");
    json runs = json::parse(gh(sandbox(), ghGet("repos/octo-org/build-tools/actions/runs?status=in_progress")).out);
    EXPECT_TRUE(runs.at("workflow_runs").is_array());
    // Only the types are checked, as a token's value is not something a caller may depend on.
    json token = json::parse(gh(sandbox(), ghPost(runners + "/registration-token")).out);
    EXPECT_TRUE(token.at("token").is_string());
    EXPECT_TRUE(token.at("expires_at").is_string());
}

// The runner count must be above 30, since the test expects a full first page for each row. It
// must also differ between rows, because the repository's name is made from it.
struct PagingRow {
    const char* name;
    std::size_t runners;
    std::size_t pages; // with --paginate: 100 a page
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in messages;
// otherwise it would print the struct's raw bytes.
void PrintTo(const PagingRow& row, std::ostream* out)
{
    *out << row.name;
}

// Inherits the set-up of GhStandIn, but counts as a suite of its own for GoogleTest. It therefore
// builds a second machine, and the repositories added here do not show up in the other tests.
class GhStandInPaging : public GhStandIn, public ::testing::WithParamInterface<PagingRow> {
protected:
    // A repository of its own with that many runners registered.
    static std::string fleetOf(std::size_t count)
    {
        const std::string repo = "octo-org/fleet-" + std::to_string(count);
        sim::GitHubStore(sandbox().paths()).update([&](json& state) {
            json fleet = {{"runners", json::array()}, {"runs", json::array()}, {"queue", json::array()}};
            // Ids come from the state's own counter, so they do not collide with those of runners
            // already registered elsewhere.
            for (std::size_t index = 0; index < count; ++index)
                fleet["runners"].push_back(sim::github::newRunner(sim::github::takeNextId(state), "fleet-" + std::to_string(index), {}));
            state["repos"][repo] = fleet;
        });
        return "repos/" + repo + "/actions/runners";
    }
};

TEST_P(GhStandInPaging, PagesAsGitHubDoes)
{
    const std::string path = fleetOf(GetParam().runners);
    json firstPage = json::parse(gh(sandbox(), ghGet(path)).out);
    EXPECT_EQ(firstPage.at("runners").size(), 30u); // GitHub's page size unless asked
    EXPECT_EQ(firstPage.at("total_count"), GetParam().runners);

    ToolRun all = gh(sandbox(), ghList(path));
    ASSERT_EQ(all.exitCode, 0) << all.err;
    std::size_t documents = 0;
    // Each page is a JSON document of its own with one total_count, and the pages follow one
    // another in the output. Counting that key therefore counts the pages, where json::parse would
    // reject several documents in a row.
    for (auto at = all.out.find("\"total_count\""); at != std::string::npos; at = all.out.find("\"total_count\"", at + 1))
        ++documents;
    EXPECT_EQ(documents, GetParam().pages);
    const auto listed = GitHubRunnersResponse::decodePages(
        std::span(reinterpret_cast<const std::uint8_t*>(all.out.data()), all.out.size()));
    EXPECT_EQ(listed.runners.size(), GetParam().runners);
    EXPECT_TRUE(listed.isComplete());
}

// 31 is the smallest count that overflows the default page of 30, yet it fits in one page of 100.
// 250 needs three: 100, 100 and 50.
INSTANTIATE_TEST_SUITE_P(All, GhStandInPaging,
                         ::testing::Values(PagingRow{"justPastOnePage", 31, 1}, PagingRow{"threePages", 250, 3}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST_F(GhStandIn, AnUnknownRepositoryOrRunIsNotFound)
{
    ToolRun repo = gh(sandbox(), ghGet("repos/octo-org/nothing/actions/runners"));
    EXPECT_EQ(repo.exitCode, 1);
    // gh reports a failed request twice: a line for people on stderr and GitHub's JSON body on
    // stdout. Both are checked, since a caller may read either.
    EXPECT_EQ(repo.err, "gh: Not Found (HTTP 404)\n");
    EXPECT_EQ(json::parse(repo.out).at("message"), "Not Found");
    ToolRun run = gh(sandbox(), ghGet("repos/octo-org/build-tools/actions/runs/999999/jobs"));
    EXPECT_EQ(run.exitCode, 1);
}

// Two texts are kept because they are checked differently: stderrContains against the output as
// written, classifiedBy against a lower-case copy.
struct FailureRow {
    const char* kind;
    int exitCode;
    const char* stderrContains;
    const char* classifiedBy; // the lower-case text the application's classification keys on
};

TEST_F(GhStandIn, GivesGhsFailureTextsAndExitCodes)
{
    // Being signed out is the one kind with exit code 4. The others share 1, so only the text
    // tells them apart. The two rate limits differ in text as well: one is known by its 429, the
    // other by its wording.
    const FailureRow rows[] = {
        {"signedOut", 4, "To get started with GitHub CLI, please run:  gh auth login", "gh auth login"},
        {"unauthorized", 1, "gh: Bad credentials (HTTP 401)", "401"},
        {"needsAdmin", 1, "gh: Must have admin rights to Repository. (HTTP 403)", "admin"},
        {"notFound", 1, "gh: Not Found (HTTP 404)", "404"},
        {"rateLimited", 1, "(HTTP 429)", "429"},
        {"rateLimited403", 1, "gh: API rate limit exceeded for user ID", "rate limit"},
        {"serverError", 1, "gh: Server Error (HTTP 500)", "500"},
        {"connectionError", 1, "error connecting to api.github.com", "connecting"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.kind);
        // Each pass sets the same repository and endpoint again, so the new kind has to take the
        // place of the one before.
        sandbox().setGitHubFailure({"octo-org/build-tools", "runners", row.kind, 0});
        ToolRun run = gh(sandbox(), ghGet(runners));
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_NE(run.err.find(row.stderrContains), std::string::npos) << run.err;
        std::string lower = run.err;
        // The parameter is unsigned char because tolower is undefined for negative values, which a
        // plain char above 127 can have.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(lower.find(row.classifiedBy), std::string::npos);
        // Other endpoints and repositories are untouched.
        EXPECT_EQ(gh(sandbox(), ghPost(runners + "/remove-token")).exitCode, 0);
    }
}

TEST_F(GhStandIn, AnswersWhatIsNotJsonWithSuccess)
{
    // The exit code alone does not prove a usable answer: here it is 0 although the body cannot be
    // parsed. accept() reports that without throwing.
    sandbox().setGitHubFailure({"octo-org/build-tools", "*", "notJSON", 0});
    ToolRun run = gh(sandbox(), ghGet(runners));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(json::accept(run.out));
}

TEST_F(GhStandIn, AHangOutlastsTheCallersTimeOutAndEndsWhenKilled)
{
    sandbox().setGitHubFailure({"*", "runners", "hang", 0});
    // Much shorter than the default patience of a minute, because this test always waits the limit
    // out.
    ToolRun run = gh(sandbox(), ghGet(runners), 1500ms);
    EXPECT_TRUE(run.timedOut);
    // runTool kills only the process it started. A helper left behind by the hanging gh would
    // still be listed here, and as this machine was never booted there is nothing else to list.
    EXPECT_TRUE(sandbox().processes().empty());
}

TEST_F(GhStandIn, ALimitedFailureEndsAfterItsCount)
{
    // With a count of 2 the first and second requests fail and the third succeeds. Another request
    // to this endpoint in between would use up one of the failures.
    sandbox().setGitHubFailure({"octo-org/build-tools", "runners", "rateLimited", 2});
    EXPECT_EQ(gh(sandbox(), ghGet(runners)).exitCode, 1);
    EXPECT_EQ(gh(sandbox(), ghGet(runners)).exitCode, 1);
    EXPECT_EQ(gh(sandbox(), ghGet(runners)).exitCode, 0);
}

TEST_F(GhStandIn, SignInCheck)
{
    ToolRun signedIn = gh(sandbox(), {"auth", "status", "--hostname", "github.com"});
    EXPECT_EQ(signedIn.exitCode, 0);
    EXPECT_NE(signedIn.out.find("Logged in to github.com account octocat"), std::string::npos);
    // Exit code 1 and not 2: the argument list has an accepted form, but there is no sign-in for
    // that host.
    ToolRun otherHost = gh(sandbox(), {"auth", "status", "--hostname", "example.com"});
    EXPECT_EQ(otherHost.exitCode, 1);
    sandbox().setGitHubFailure({"*", "auth", "signedOut", 0});
    ToolRun signedOut = gh(sandbox(), {"auth", "status", "--hostname", "github.com"});
    // The sign-in check reports being signed out with 1, whereas an API request in the same state
    // ends with 4.
    EXPECT_EQ(signedOut.exitCode, 1);
    EXPECT_EQ(signedOut.err, "You are not logged into any GitHub hosts. To log in, run: gh auth login\n");
    EXPECT_EQ(gh(sandbox(), ghGet(runners)).exitCode, 0); // only the sign-in check was asked to fail
}

TEST(GhScenarios, EachFailureScenarioFailsTheRepositoryRequests)
{
    // The expected exit code belongs to the runner list. authFails says whether the sign-in check
    // fails too, as it does when signed out or without a connection, but not when GitHub merely
    // refuses the repository request.
    struct Row {
        const char* scenario;
        int exitCode;
        bool authFails;
    };
    for (const Row& row : {Row{"github-signed-out", 4, true}, Row{"github-needs-admin", 1, false}, Row{"github-not-found", 1, false},
                           Row{"github-rate-limited-403", 1, false}, Row{"github-connection-error", 1, true}}) {
        SCOPED_TRACE(row.scenario);
        // A new machine for each row, because the failure is part of the scenario it is built
        // from. It is destroyed at the end of the pass, so nothing has to be cleared.
        ScenarioMachine machine(row.scenario);
        EXPECT_EQ(gh(*machine, ghGet(runners)).exitCode, row.exitCode);
        // Compares only success with failure, since the sign-in check need not end with the same
        // code as the request above.
        EXPECT_EQ(gh(*machine, {"auth", "status", "--hostname", "github.com"}).exitCode != 0, row.authFails);
    }
}

} // namespace
} // namespace corvane::e2e
