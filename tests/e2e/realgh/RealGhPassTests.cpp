// The coordinator's GitHub pass through Debian's real gh, on a simulated machine whose GitHub is
// the project's local GitHub: a runner is dropped only when a whole list lacks it.
#include "LocalGitHub.h"
#include "TableCases.h"

#include "CoordinatorOnMachine.h"
#include "config/RunnerConfig.h"
#include "filesystem/SystemFileSystemReader.h"
#include "services/LiveGitHubClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace corvane::realgh {
namespace {

using nlohmann::json;
using Status = PopoverViewModel::GitHubCheckStatus;

// The runner as its .runner names it.
RunnerConfig configIn(const std::filesystem::path& runnerFolder)
{
    // The bytes are read exactly as they lie on disk and handed to the parser whole. A file that
    // cannot be opened gives an empty vector here, so it is left to parse to judge it.
    std::ifstream in(runnerFolder / ".runner", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return RunnerConfig::parse(bytes);
}

// One case: what the local GitHub lists, and what a single pass must then conclude about mac-1.
struct PassRow {
    const char* name;
    std::size_t othersBefore; // runners GitHub lists before the machine's own
    bool listsOurs;
    // A nonzero value makes the served total disagree with the number of runners listed.
    int totalCountOffset;
    // Three answers: true when listed, false when a whole list lacks the runner, nullopt when the
    // answer proves neither.
    std::optional<bool> registered;
    bool statusOk;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the row's bytes.
void PrintTo(const PassRow& row, std::ostream* out)
{
    *out << row.name;
}

// The coordinator on the "idle" machine, asking GitHub through the real gh.
e2e::MachineOptions throughRealGh()
{
    e2e::MachineOptions options;
    // Only the GitHub client is replaced. It is built on the command runner already in c, so gh is
    // started the same way as the coordinator's other commands.
    options.adjust = [](CoordinatorCollaborators& c, sim::Sandbox&) {
        c.gitHubClient = std::make_shared<LiveGitHubClient>(c.commandRunner, std::make_shared<SystemFileSystemReader>(),
                                                            GitHubCLI::GhLocations{{}, CORVANE_REAL_GH});
    };
    return options;
}

class RealGhPass : public ::testing::TestWithParam<PassRow> {};

TEST_P(RealGhPass, JudgesRegistrationFromEveryPage)
{
    const PassRow& row = GetParam();
    LocalGitHub server;
    // Declared before the coordinator and so destroyed after it: gh's environment stays in place
    // for the coordinator's whole life.
    ScopedEnvironment scoped(server.ghEnvironment());
    e2e::CoordinatorOnMachine m("idle", throughRealGh());
    const RunnerConfig config = configIn(m.sandbox().runnerFolder("mac-1"));
    const auto slug = config.repoSlug();
    ASSERT_TRUE(slug);

    // The others are numbered from agentID + 1, so that none of them can be taken for the
    // machine's own runner by its id.
    json runners = runnerRecords(row.othersBefore, config.agentID + 1);
    // Ours goes last, where only a pass that reads to the end finds it: 31st after 30 others, just
    // beyond GitHub's default page of 30, or 250th after 249, on the third page even at 100 a
    // page.
    if (row.listsOurs)
        runners.push_back(runnerRecord(config.agentID, config.agentName));
    json repo = {{"runners", runners}, {"totalCountOffset", row.totalCountOffset}};
    server.serve({{"hosts", {{"github.com", {{"token", gitHubToken}, {"repos", {{slug->fullName(), repo}}}}}}}});

    m.fullRefresh();

    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, row.registered) << m.describe();
    EXPECT_EQ(m.viewModel().gitHubCheckStatus().isOk(), row.statusOk);
    // An optional holding nothing is not equal to false, so the unknown case expects no
    // unregistered runner, just like the registered ones.
    EXPECT_EQ(m.viewModel().unregisteredRunners().size(), row.registered == false ? 1u : 0u);
    m.expectSecretsKept();
}

// The last two rows list the same 249 runners without ours. With offset 0 the list is whole and
// the runner counts as gone; with offset 1 the total claims one more than was listed, so the
// missing one could be ours and the answer stays unknown.
INSTANTIATE_TEST_SUITE_P(
    All, RealGhPass,
    ::testing::Values(PassRow{"listedThirtyFirst", 30, true, 0, true, true},
                      PassRow{"listedLastOfTwoHundredFifty", 249, true, 0, true, true},
                      PassRow{"missingFromAWholeList", 249, false, 0, false, true},
                      PassRow{"missingFromAListShortOfItsTotal", 249, false, 1, std::nullopt, false}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

struct PassFailureRow {
    const char* name;
    const char* serverFailure;
    const char* footer;
    std::optional<std::string> banner;
};

void PrintTo(const PassFailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class RealGhPassFailures : public ::testing::TestWithParam<PassFailureRow> {};

TEST_P(RealGhPassFailures, LeaveTheRunnerUnknownAndSayWhy)
{
    LocalGitHub server;
    ScopedEnvironment scoped(server.ghEnvironment());
    e2e::CoordinatorOnMachine m("idle", throughRealGh());
    const auto slug = configIn(m.sandbox().runnerFolder("mac-1")).repoSlug();
    ASSERT_TRUE(slug);
    // The list behind the failure is empty on purpose: a pass that took the failed answer for an
    // empty list would report mac-1 as unregistered instead of unknown.
    server.serve({{"hosts", {{"github.com", {{"token", gitHubToken}, {"repos", {{slug->fullName(), {{"runners", json::array()}}}}}}}}},
                  {"failures", {{{"match", "/actions/runners"}, {"kind", GetParam().serverFailure}}}}});

    m.fullRefresh();

    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, std::nullopt) << m.describe();
    EXPECT_EQ(m.viewModel().gitHubFooterText(), GetParam().footer);
    EXPECT_EQ(m.viewModel().gitHubBannerTitle(), GetParam().banner);
    EXPECT_TRUE(m.viewModel().unregisteredRunners().empty());
}

INSTANTIATE_TEST_SUITE_P(
    All, RealGhPassFailures,
    ::testing::Values(PassFailureRow{"badCredentials", "unauthorized", "Sign in to gh", "GitHub account not connected"},
                      PassFailureRow{"adminRights", "needsAdmin", "Needs admin", "Needs admin on octo-org/build-tools"},
                      PassFailureRow{"rateLimited", "rateLimited429", "GitHub: rate limited", "GitHub API rate limit reached"},
                      PassFailureRow{"connectionReset", "reset", "GitHub: unknown", "GitHub unreachable"}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

} // namespace
} // namespace corvane::realgh
