// gh misbehaving on a simulated machine: hanging past its time-out, printing tens of megabytes,
// vanishing half-way through a pass. Every pass must end with the status its failure gives, and the
// coordinator's thread must keep serving while a pass waits.

#include "FaultSeams.h"
#include "services/LiveCommandRunner.h"
#include "TableCases.h"

#include "JsonFile.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;

using Status = PopoverViewModel::GitHubCheckStatus;

// Time-outs of 15 and 20 seconds become 3 and 4.
constexpr double shortTimeouts = 0.2;

// Takes the task by value so that it lives in the coroutine's own frame, and the flag by shared
// pointer so that both sides can hold it. A task that throws leaves the flag false.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

struct HangRow {
    const char* name;
    std::string endpoint; // the simulated GitHub's name for the request that hangs
    std::string call;     // how the gh call for it ends
    std::optional<GitHubError> error; // the pass's outcome; none: ok
    // None means that the pass could not tell, which is not the same as false.
    std::optional<bool> registered;
};
CORVANE_TABLE_CASE_PRINTS(HangRow, row.name)

class GhHangingPastItsTimeOut : public ::testing::TestWithParam<HangRow> {};

// What happened while the hanging gh call was waited for.
struct WaitRecord {
    // Both counts start at -1, so a hook that never fires fails the check that the end is greater
    // than the start.
    int ticksAtStart = -1;
    int ticksAtEnd = -1;
    bool timedOut = false;
    bool lightRefreshDoneBeforeEnd = false;
};

// The hook on the hanging call samples a timer's count as the run starts and ends, and starts a
// light refresh in between. A coordinator that blocked its thread would freeze the count and keep
// the light refresh from finishing.
TEST_P(GhHangingPastItsTimeOut, EndsThePassWithItsOutcomeWhileTheEventLoopKeepsServing)
{
    const HangRow& row = GetParam();
    FaultSeams seams;
    seams.timeoutScale = shortTimeouts;
    CoordinatorOnMachine m("idle", seams.options());
    m.sandbox().setGitHubFailure({"*", row.endpoint, "hang", 0});
    PopoverViewModel& vm = m.viewModel();

    int ticks = 0;
    QTimer ticker;
    // At one tick every 10 ms, a wait of 3 seconds leaves room for some 300 ticks; the test asks
    // for just one, so a slow machine does not fail it.
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    WaitRecord record;
    auto lightDone = std::make_shared<bool>(false);
    // Kept outside the hook because the refresh outlasts the callback that starts it.
    std::optional<QCoro::Task<>> light;
    seams.commands().addHook({ghCallTo(row.call),
                              [&] {
                                  record.ticksAtStart = ticks;
                                  // A QCoro task starts running when it is called, so the light
                                  // refresh is under way before gh is waited for.
                                  light.emplace(markDone(vm.lightRefresh(), lightDone));
                              },
                              [&](const CommandResult* result) {
                                  record.ticksAtEnd = ticks;
                                  // The result is null when the run failed, which must not count
                                  // as a time-out.
                                  record.timedOut = result && result->timedOut;
                                  record.lightRefreshDoneBeforeEnd = *lightDone;
                              }});

    m.fullRefresh();

    EXPECT_TRUE(record.timedOut);
    EXPECT_GT(record.ticksAtEnd, record.ticksAtStart) << "the event loop stood still while gh hung";
    EXPECT_TRUE(record.lightRefreshDoneBeforeEnd);
    EXPECT_EQ(vm.gitHubCheckStatus().error() ? std::optional(*vm.gitHubCheckStatus().error()) : std::nullopt, row.error);
    EXPECT_EQ(vm.gitHubCheckStatus().isOk(), !row.error);
    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, row.registered);
    // What is known of the runner locally must not suffer from a failed GitHub check.
    EXPECT_TRUE(m.snapshot("mac-1").localState.isIdle()) << m.describe();
    EXPECT_EQ(processesRunning(m.sandbox().paths().tool("gh")), std::vector<pid_t>{}) << "a timed-out gh still runs";
    // Empty if the hook never fired. Otherwise the refresh is run to its end here, before the
    // locals it was started with go away.
    if (light)
        m.run(std::move(*light));
    m.expectSecretsKept();
}

// A hang in the sign-in check still ends in ok, with the runner seen as registered, since the
// later list call answers. A hang in the list call itself leaves registration unknown.
INSTANTIATE_TEST_SUITE_P(
    Faults, GhHangingPastItsTimeOut,
    ::testing::Values(
        // A failed sign-in check other than a missing or signed-out gh is left to the queries.
        HangRow{"inTheSignInCheck", "auth", "auth", std::nullopt, true},
        HangRow{"inTheRunnerList", "runners", "/actions/runners", GitHubError::networkError(), std::nullopt}),
    [](const ::testing::TestParamInfo<HangRow>& row) { return std::string(row.param.name); });

TEST(GhHangingPastItsTimeOut, LeavesTheBannerThatOffersARetry)
{
    FaultSeams seams;
    seams.timeoutScale = shortTimeouts;
    CoordinatorOnMachine m("idle", seams.options());
    m.sandbox().setGitHubFailure({"*", "runners", "hang", 0});

    m.fullRefresh();

    EXPECT_EQ(m.viewModel().gitHubFooterText(), "GitHub: unknown");
    EXPECT_EQ(m.viewModel().gitHubBannerTitle(), "GitHub unreachable");
    EXPECT_EQ(m.viewModel().gitHubBannerActionTitle(), "Retry");
    // Unknown registration must not be taken for a missing one, or a network failure would list
    // every runner as unregistered.
    EXPECT_TRUE(m.viewModel().unregisteredRunners().empty());

    m.sandbox().setGitHubFailure({"*", "runners", "", 0}); // the network is back
    ASSERT_TRUE(m.refreshUntil([&] { return m.viewModel().gitHubCheckStatus().isOk(); })) << m.describe();
    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, true);
}

// A gh that will not end when asked is killed after the runner's grace period.
TEST(GhHangingPastItsTimeOut, AndIgnoringTheRequestToEndIsKilledAndReadsAsUnreachable)
{
    FaultSeams seams;
    seams.timeoutScale = shortTimeouts;
    seams.faultyGh = true;
    CoordinatorOnMachine m("idle", seams.options());
    // The tool exists only once the machine is made, so the plan is set after it. The 600-second
    // hang is far beyond the scaled time-out and SIGTERM is ignored, so an early end of this gh
    // has to come from a kill.
    seams.gh().misbehave({{"matchSuffix", "/actions/runners"}, {"ignoreTerminate", true}, {"hangSeconds", 600}});

    m.fullRefresh();

    EXPECT_EQ(m.viewModel().gitHubCheckStatus(), Status::unknown(GitHubError::networkError()));
    EXPECT_EQ(processesRunning(seams.gh().path()), std::vector<pid_t>{}) << "the gh that ignored SIGTERM still runs";
}

// The token is asked for before anything is changed, so a reinstate that cannot get one leaves
// the runner as it was: still configured, still registrable.
TEST(GhHangingPastItsTimeOut, WhileReinstatingLeavesTheRunnerAsItWas)
{
    FaultSeams seams;
    seams.timeoutScale = shortTimeouts;
    CoordinatorOnMachine m("dropped", seams.options());
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return vm.unregisteredRunners().size() == 1; })) << m.describe();
    const RunnerSnapshot runner = m.snapshot("mac-1");
    // Kept to compare the whole text afterwards, as a file that merely still exists could have
    // been rewritten.
    const std::string configuration = sim::readTextFile(runner.rootURL / ".runner");
    m.sandbox().setGitHubFailure({"*", "registration-token", "hang", 0});
    vm.beginReinstate(runner);

    m.run(vm.reinstate(runner));

    EXPECT_EQ(vm.resultBanner(),
              (PopoverViewModel::ResultBanner{"Could not get a registration token for octo-org/build-tools.", true}));
    EXPECT_EQ(sim::readTextFile(runner.rootURL / ".runner"), configuration);
    EXPECT_TRUE(fs::exists(runner.rootURL / ".credentials"));
    EXPECT_TRUE(fs::exists(runner.rootURL / ".service"));
    EXPECT_FALSE(vm.actionInProgress());
    m.sandbox().setGitHubFailure({"*", "registration-token", "", 0});
    // With GitHub answering again, the runner must turn up as unregistered once more, which shows
    // that the failed attempt did not lose it.
    ASSERT_TRUE(m.refreshUntil([&] { return vm.unregisteredRunners().size() == 1; })) << "no longer registrable";
    m.expectSecretsKept();
}

// Has to stay below LiveCommandRunner::defaultOutputLimit, or gh would be ended early and these
// answers would not be read whole.
constexpr std::size_t tensOfMegabytes = 40'000'000;

struct FloodRow {
    const char* name;
    nlohmann::json plan;
    std::optional<GitHubError> error;
    std::optional<bool> registered;
};
CORVANE_TABLE_CASE_PRINTS(FloodRow, row.name)

class GhPrintingTensOfMegabytes : public ::testing::TestWithParam<FloodRow> {};

// The tool's plan makes the flood, and a hook at the end of the run counts what the command runner
// handed on, so a truncated answer cannot pass unnoticed.
TEST_P(GhPrintingTensOfMegabytes, IsReadWholeAndJudgedByWhatItSays)
{
    const FloodRow& row = GetParam();
    FaultSeams seams;
    seams.faultyGh = true;
    CoordinatorOnMachine m("idle", seams.options());
    seams.gh().misbehave(row.plan);
    std::size_t bytesRead = 0;
    seams.commands().addHook({ghCallTo("/actions/runners"), nullptr, [&](const CommandResult* result) {
                                  // Both streams are added up because the rows flood different
                                  // ones.
                                  bytesRead = result ? result->stdout.size() + result->stderr.size() : 0;
                              }});

    m.fullRefresh();

    // At least, not exactly, since other text comes with the flood: the error row gives the 4
    // bytes of "gh: " and then 40,000,000 more.
    EXPECT_GE(bytesRead, tensOfMegabytes);

    const Status& status = m.viewModel().gitHubCheckStatus();
    EXPECT_EQ(status.error() ? std::optional(*status.error()) : std::nullopt, row.error);
    EXPECT_EQ(status.isOk(), !row.error);
    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, row.registered) << m.describe();
    m.expectSecretsKept();
}

// The padded row keeps the real list behind its first member, so the runner is still found. The
// second row exits with 0 and fails at parsing, while the third is judged by its exit code and its
// error does not carry the flooded text.
INSTANTIATE_TEST_SUITE_P(
    Faults, GhPrintingTensOfMegabytes,
    ::testing::Values(
        FloodRow{"aRunnerListPaddedToTensOfMegabytes",
                 {{"matchSuffix", "/actions/runners"}, {"padJSONBytes", tensOfMegabytes}}, std::nullopt, true},
        FloodRow{"tensOfMegabytesThatAreNotJSON",
                 {{"matchSuffix", "/actions/runners"}, {"exitCode", 0}, {"floodStdoutBytes", tensOfMegabytes}},
                 GitHubError::other("Invalid JSON from GitHub"), std::nullopt},
        FloodRow{"tensOfMegabytesOfErrorText",
                 {{"matchSuffix", "/actions/runners"}, {"exitCode", 1}, {"stderr", "gh: "},
                  {"floodStderrBytes", tensOfMegabytes}},
                 GitHubError::other("gh exited with 1"), std::nullopt}),
    [](const ::testing::TestParamInfo<FloodRow>& row) { return std::string(row.param.name); });

// Past what the command runner keeps of a stream, gh is ended and its answer is not used at all.
TEST(GhPrintingPastWhatIsKept, IsEndedAndItsAnswerIsInvalid)
{
    FaultSeams seams;
    seams.faultyGh = true;
    CoordinatorOnMachine m("idle", seams.options());
    seams.gh().misbehave({{"matchSuffix", "/actions/runners"}, {"exitCode", 0},
                          {"floodStdoutBytes", LiveCommandRunner::defaultOutputLimit + 1'000'000}});
    // The status below is the same as for a complete answer that is not JSON, so only this flag
    // tells that the run itself failed. It starts false so that a hook that never fires fails the
    // test.
    bool ended = false;
    seams.commands().addHook({ghCallTo("/actions/runners"), nullptr, [&](const CommandResult* result) {
                                  ended = result == nullptr; // failed: no result handed on
                              }});

    m.fullRefresh();

    EXPECT_TRUE(ended);
    EXPECT_EQ(m.viewModel().gitHubCheckStatus(), Status::unknown(GitHubError::other("Invalid JSON from GitHub")));
    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, std::nullopt) << m.describe();
}

// Each operation looks for gh afresh, so a gh removed after the sign-in check counts as missing.
TEST(GhVanishing, BetweenTheSignInCheckAndTheQueriesEndsThePassAsNotInstalled)
{
    FaultSeams seams;
    // Puts a copy of the tool in gh's place that the test can delete; with no misbehaviour
    // planned, it passes the sign-in check on to the machine's gh.
    seams.faultyGh = true;
    CoordinatorOnMachine m("idle", seams.options());
    // Removed when the sign-in run has ended, not as it starts, so that the check gets its answer
    // and the queries are the first to miss gh.
    seams.commands().addHook({ghCallTo("auth"), nullptr, [&](const CommandResult*) { seams.gh().remove(); }});

    m.fullRefresh();

    EXPECT_EQ(m.viewModel().gitHubCheckStatus(), Status::unknown(GitHubError::ghNotInstalled()));
    EXPECT_EQ(m.viewModel().gitHubFooterText(), "Install gh");
    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, std::nullopt);
    EXPECT_TRUE(m.snapshot("mac-1").localState.isIdle()) << m.describe();
}

} // namespace
} // namespace corvane::e2e
