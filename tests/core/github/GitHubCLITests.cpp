/*
 * Pins down how gh is located, which command lines are built for it and how its failures are read,
 * all without starting a process. Lookups go to an in-memory file system that records its calls,
 * plans are compared as plain values, and error output is passed in as text. Most checks are
 * tables: each suite runs one assertion per row, so a new case usually means a new row.
 */
#include "github/GitHubCLI.h"
#include "TableCases.h"

#include "InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::InMemoryFileSystem;

// Must stay above searchPlaces, which copies it during start-up: globals in one source file are
// initialised in the order they are defined.
const std::filesystem::path gh = "/opt/homebrew/bin/gh";
// Linux's places, as the platform paths give them.
const std::vector<std::filesystem::path> searchPlaces = {gh, "/usr/local/bin/gh", "/usr/bin/gh"};
// Written out instead of taken from GitHubCLI::apiVersionHeader, so changing that constant alone
// makes the plan rows fail.
const std::string header = "X-GitHub-Api-Version: 2022-11-28";

RepoSlug slug()
{
    // The result of make is dereferenced without a check, so these names have to be ones it
    // accepts.
    return *RepoSlug::make("octo-org", "build-tools");
}

// An empty overrideURL means the normal search through searchPlaces; an empty expected means that
// gh counts as not installed.
struct LocateCase {
    const char* description;
    std::vector<std::string> present;
    std::optional<std::filesystem::path> overrideURL;
    std::optional<std::filesystem::path> expected;
};

// GoogleTest finds this overload by argument type and prints the description when a row fails, in
// place of its default dump.
void PrintTo(const LocateCase& locateCase, std::ostream* out)
{
    *out << locateCase.description;
}

class LocateExecutable : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateExecutable, FindsTheFirstExistingPlace)
{
    InMemoryFileSystem files;
    for (const auto& path : GetParam().present)
        files.addFile(path);
    EXPECT_EQ(GitHubCLI::locateExecutable(files, {searchPlaces, GetParam().overrideURL}), GetParam().expected);
}

// An override replaces the search instead of joining it. With /opt/homebrew/bin/gh present and the
// override /sim/gh absent, the answer is nothing, not the Homebrew copy. The "nowhere" row has gh
// at two paths outside the list, which must not be found.
INSTANTIATE_TEST_SUITE_P(
    All, LocateExecutable,
    ::testing::Values(
        LocateCase{"both Homebrew places: the first", {"/opt/homebrew/bin/gh", "/usr/local/bin/gh"}, {}, gh},
        LocateCase{"only the second", {"/usr/local/bin/gh", "/usr/bin/gh"}, {}, "/usr/local/bin/gh"},
        LocateCase{"the distribution's place last", {"/usr/bin/gh"}, {}, "/usr/bin/gh"},
        LocateCase{"nowhere", {"/home/dev/bin/gh", "/bin/gh"}, {}, std::nullopt},
        LocateCase{"override that exists wins", {"/opt/homebrew/bin/gh", "/sim/gh"}, "/sim/gh", "/sim/gh"},
        LocateCase{"override naming no file: not installed", {"/opt/homebrew/bin/gh"}, "/sim/gh", std::nullopt},
        LocateCase{"relative override: not installed", {"/opt/homebrew/bin/gh"}, "gh", std::nullopt}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST(GitHubCLI, SearchesOnlyTheGivenPlacesInOrder)
{
    InMemoryFileSystem files;
    // The file system is empty, so no place ends the search early and each one has to be asked
    // about. The return value does not matter here, only the recorded calls.
    GitHubCLI::locateExecutable(files, {searchPlaces, std::nullopt});
    std::vector<InMemoryFileSystem::Call> expected;
    for (const auto& place : searchPlaces)
        expected.push_back({"fileExists", place.string()});
    // Comparing the whole call list checks the order and also rules out lookups anywhere else.
    EXPECT_EQ(files.calls(), expected);
}

// Holds a plan already built by the code under test, next to the arguments and timeout it should
// contain.
struct PlanCase {
    CommandPlan plan;
    std::vector<std::string> arguments;
    double timeout;
};

void PrintTo(const PlanCase& planCase, std::ostream* out)
{
    *out << planCase.plan;
}

class GitHubPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(GitHubPlans, AreExactlyTheseCommandLines)
{
    // Compares the complete plan, so the empty third and fourth members are pinned along with the
    // executable, arguments and timeout.
    EXPECT_EQ(GetParam().plan, (CommandPlan{gh, GetParam().arguments, {}, std::nullopt, GetParam().timeout}));
}

// Listing runners is the one call with --paginate, and its timeout is 120 where the other api
// calls have 20. Token requests add -X POST. The host comes from the slug for api calls but is a
// separate argument for auth status. The id 9876543210123 is larger than 32 bits can hold, so a
// narrowed parameter would change the printed path.
INSTANTIATE_TEST_SUITE_P(
    All, GitHubPlans,
    ::testing::Values(
        PlanCase{GitHubCLI::authStatusCommand(gh), {"auth", "status", "--hostname", "github.com"}, 15},
        PlanCase{GitHubCLI::listRunnersCommand(gh, slug()),
                 {"api", "--paginate", "--hostname", "github.com", "-H", header,
                  "repos/octo-org/build-tools/actions/runners"},
                 120},
        PlanCase{GitHubCLI::runnerCommand(gh, slug(), 9876543210123),
                 {"api", "--hostname", "github.com", "-H", header, "repos/octo-org/build-tools/actions/runners/9876543210123"},
                 20},
        PlanCase{GitHubCLI::listInProgressRunsCommand(gh, slug()),
                 {"api", "--hostname", "github.com", "-H", header,
                  "repos/octo-org/build-tools/actions/runs?status=in_progress"},
                 20},
        PlanCase{GitHubCLI::listRunJobsCommand(gh, slug(), 9876543210123),
                 {"api", "--hostname", "github.com", "-H", header, "repos/octo-org/build-tools/actions/runs/9876543210123/jobs"},
                 20},
        PlanCase{GitHubCLI::registrationTokenCommand(gh, slug()),
                 {"api", "-X", "POST", "--hostname", "github.com", "-H", header,
                  "repos/octo-org/build-tools/actions/runners/registration-token"},
                 20},
        PlanCase{GitHubCLI::authStatusCommand(gh, "ghe.example.com"), {"auth", "status", "--hostname", "ghe.example.com"}, 15},
        PlanCase{GitHubCLI::listRunnersCommand(gh, *RepoSlug::make("corp", "app", "ghe.example.com")),
                 {"api", "--paginate", "--hostname", "ghe.example.com", "-H", header, "repos/corp/app/actions/runners"},
                 120},
        PlanCase{GitHubCLI::registrationTokenCommand(gh, *RepoSlug::make("corp", "app", "octo.ghe.com")),
                 {"api", "-X", "POST", "--hostname", "octo.ghe.com", "-H", header,
                  "repos/corp/app/actions/runners/registration-token"},
                 20},
        PlanCase{GitHubCLI::removeTokenCommand(gh, slug()),
                 {"api", "-X", "POST", "--hostname", "github.com", "-H", header,
                  "repos/octo-org/build-tools/actions/runners/remove-token"},
                 20}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

struct NotFoundCase {
    const char* name;
    const char* stderrText;
    bool notFound;
};

CORVANE_TABLE_CASE_PRINTS(NotFoundCase, row.name)

class GitHubNotFound : public ::testing::TestWithParam<NotFoundCase> {};

// A deletion follows a 404, so nothing else may read as one.
TEST_P(GitHubNotFound, IsOnlyGitHubsOwn404)
{
    // The exit code is fixed at 1 for all rows, so the error text alone makes the difference
    // between them.
    EXPECT_EQ(GitHubCLI::isNotFound(1, GetParam().stderrText), GetParam().notFound);
}

// The digits 404 are not enough: port 40404 contains them and must be refused. So must a text that
// mentions HTTP 401 as well, since a rejected login says nothing about whether the runner exists.
INSTANTIATE_TEST_SUITE_P(
    All, GitHubNotFound,
    ::testing::Values(NotFoundCase{"ghApi404", "gh: Not Found (HTTP 404)\n", true},
                      NotFoundCase{"unauthorizedToo", "HTTP 401 and HTTP 404", false},
                      NotFoundCase{"proxyPortWith404", "proxyconnect tcp: dial tcp 127.0.0.1:40404: connect: connection refused", false},
                      NotFoundCase{"needsAdmin", "gh: Must have admin rights to Repository. (HTTP 403)", false},
                      NotFoundCase{"serverError", "gh: Server Error (HTTP 500)", false}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST(GitHubCLI, ApiVersionHeader)
{
    EXPECT_EQ(GitHubCLI::apiVersionHeader, "X-GitHub-Api-Version: 2022-11-28");
}

// One failed gh run, given as its exit code and error text, with the error it should be turned
// into.
struct ClassifyCase {
    std::int32_t exitCode;
    std::string stderrText;
    GitHubError expected;
};

void PrintTo(const ClassifyCase& classifyCase, std::ostream* out)
{
    *out << "exit " << classifyCase.exitCode << " '" << classifyCase.stderrText << "'";
}

class ClassifyError : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyError, FirstMatchingRuleDecides)
{
    // The repository name is passed for every row but appears only in the needsAdmin results.
    EXPECT_EQ(GitHubCLI::classifyError(GetParam().exitCode, GetParam().stderrText, "octo-org/build-tools"),
              GetParam().expected)
        << GetParam().stderrText;
}

const auto needsAdmin = GitHubError::needsAdmin("octo-org/build-tools");

// Order matters where a text fits several rules. "HTTP 401 and HTTP 404" is signed out, not
// missing rights, and a 403 that mentions the rate limit is rateLimited, while a bare "HTTP 403:
// Forbidden" falls through to other. Digits in addresses do not count as a status: app-401 with
// port 40404, or port 40429, is still a network error. Matching ignores case, as "GH AUTH LOGIN"
// shows. The fallback message carries only the exit code, so -15 with "something else" gives "gh
// exited with -15".
INSTANTIATE_TEST_SUITE_P(
    All, ClassifyError,
    ::testing::Values(
        ClassifyCase{1, "You are not logged into any GitHub hosts. To log in, run: gh auth login", GitHubError::signedOut()},
        ClassifyCase{4, "gh: To use GitHub CLI in automation, set the GH_TOKEN environment variable.", GitHubError::signedOut()},
        ClassifyCase{1, "run GH AUTH LOGIN to authenticate", GitHubError::signedOut()},
        ClassifyCase{1, "HTTP 401: Bad credentials", GitHubError::signedOut()},
        ClassifyCase{1, "HTTP 401 and HTTP 404", GitHubError::signedOut()},
        ClassifyCase{1, "error 403: Must have Admin rights to Repository.", needsAdmin},
        ClassifyCase{1, "HTTP 403: Resource not accessible by integration", needsAdmin},
        ClassifyCase{1, "HTTP 404: Not Found (https://api.github.com/repos/x/y)", needsAdmin},
        ClassifyCase{1, "HTTP 403: Forbidden", GitHubError::other("gh exited with 1")},
        ClassifyCase{1, "HTTP 403: API rate limit exceeded", GitHubError::rateLimited()},
        ClassifyCase{1, "You have exceeded a secondary API Rate Limit", GitHubError::rateLimited()},
        ClassifyCase{1, "HTTP 429: Too Many Requests", GitHubError::rateLimited()},
        ClassifyCase{1, "error connecting to api.github.com", GitHubError::networkError()},
        ClassifyCase{1, "net/http: TLS handshake timeout", GitHubError::networkError()},
        ClassifyCase{1, "a network problem", GitHubError::networkError()},
        ClassifyCase{1, "Post \"https://api.github.com/graphql\": unexpected EOF", GitHubError::networkError()},
        ClassifyCase{1, "Get \"https://api.github.com/repos/o/app-401/actions/runners?per_page=100\": proxyconnect tcp: "
                        "dial tcp 127.0.0.1:40404: connect: connection refused",
                     GitHubError::networkError()},
        ClassifyCase{1, "Get \"https://api.github.com/repos/o/r/actions/runners?per_page=100\": read tcp "
                        "127.0.0.1:52401->127.0.0.1:40429: read: connection reset by peer",
                     GitHubError::networkError()},
        ClassifyCase{1, "Get \"https://api.github.com/\": x509: certificate signed by unknown authority",
                     GitHubError::networkError()},
        ClassifyCase{1, "Get \"https://ghe.example.com/api/v3/\": tls: failed to verify certificate", GitHubError::networkError()},
        ClassifyCase{1, "dial tcp: lookup ghe.example.com: no such host", GitHubError::networkError()},
        ClassifyCase{1, "Get \"https://api.github.com/repos/o/app-404/actions/runners?per_page=100\": EOF",
                     GitHubError::networkError()},
        ClassifyCase{1, "gh: Bad credentials (HTTP 401)", GitHubError::signedOut()},
        ClassifyCase{1, "gh: Not Found (HTTP 404)", needsAdmin},
        ClassifyCase{2, "", GitHubError::other("gh exited with 2")},
        ClassifyCase{-15, "something else", GitHubError::other("gh exited with -15")}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST(GitHubCLI, SignedOutNamesTheGivenHost)
{
    // The optional last argument is the host, and it must reach the error so that the user is told
    // where to sign in.
    EXPECT_EQ(GitHubCLI::classifyError(1, "gh: Bad credentials (HTTP 401)", "corp/app", "ghe.example.com"),
              GitHubError::signedOut("ghe.example.com"));
    // Shows that equality takes the host into account; otherwise the check above would pass with
    // the default host too.
    EXPECT_NE(GitHubError::signedOut("ghe.example.com"), GitHubError::signedOut());
}

TEST(GitHubCLI, NeedsAdminNamesTheGivenRepository)
{
    // The third argument is the repository even when it looks like a host name, so "github.com"
    // must come back unchanged inside needsAdmin.
    EXPECT_EQ(GitHubCLI::classifyError(1, "HTTP 404", "github.com"), GitHubError::needsAdmin("github.com"));
}

} // namespace
} // namespace corvane
