/*
 * Launches the whole application through a fake harness and checks what start-up wires together
 * for a given command line and environment. A table first compares a normal run with test runs:
 * the updater, the two refresh loops and the first full refresh must be present or absent
 * together. The other tests use the harness's default launch, follow an update that is held back
 * while the coordinator is busy, and record the calls made to the login item. Time that the
 * application waits for is moved by hand through the harness's clock, while qWaitFor spins the
 * event loop so that coroutines can go on.
 */
#include "AppHarness.h"

#include "model/CoordinatorCaches.h"
#include "model/PopoverViewModel.h"
#include "shell/AppUpdater.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

struct LaunchCase {
    const char* name;
    QStringList arguments;
    QStringList environment;
    bool normalRun;
};

// Either sign of a test run is enough: the argument alone, the variable alone, or both. In the
// last row the variable is present with nothing after the equals sign.
const LaunchCase launchCases[] = {
    {"normal run", {"Corvane"}, {}, true},
    {"UI test", {"Corvane", "-CV_UI_TEST"}, {}, false},
    {"unit-test host", {"Corvane"}, {"XCTestConfigurationFilePath=/tmp/x.xctestconfiguration"}, false},
    {"both", {"Corvane", "-CV_UI_TEST"}, {"XCTestConfigurationFilePath="}, false},
};

TEST(LaunchWiringTests, OnlyANormalRunHasTheUpdaterAndTheLoops)
{
    for (const LaunchCase& row : launchCases) {
        SCOPED_TRACE(row.name);
        AppHarness harness;
        harness.settings->addUserAddedRoot(harness.addRunnerFolder("alpha"));
        CorvaneApp& app = harness.start(row.arguments, row.environment);

        EXPECT_EQ(app.updater() != nullptr, row.normalRun);
        EXPECT_EQ(harness.record->updateFrameworkStarted, row.normalRun);
        EXPECT_EQ(app.applicationLoop() != nullptr, row.normalRun);
        // The returned loop is a temporary, so in a normal run it starts and is destroyed again
        // within this statement.
        EXPECT_EQ(app.startPopoverLoop() != nullptr, row.normalRun);
        // The application loop's full refresh starts during start-up, before any wait.
        EXPECT_EQ(app.viewModel().caches().lastFullRefreshAt.has_value(), row.normalRun);
        if (row.normalRun) {
            EXPECT_TRUE(QTest::qWaitFor([&harness] { return harness.gitHubChecks() == 1; }, 10000));
            EXPECT_EQ(harness.runnerNames(), std::vector<std::string>{"alpha"});
        }
    }
}

TEST(LaunchWiringTests, TheUpdaterWaitsForTheCoordinatorsAction)
{
    AppHarness harness;
    CorvaneApp& app = harness.start();
    ASSERT_NE(app.updater(), nullptr);
    int installs = 0;
    const auto install = [&installs] { ++installs; };
    // With no action running the answer is false and the callback is not called: installs is still
    // 0 further down.
    EXPECT_FALSE(app.updater()->shouldPostponeRelaunch(install));

    RunnerSnapshot runner;
    runner.id = "1:2";
    runner.name = "alpha";
    runner.launchAgentLabel = "actions.runner.octo-app.alpha";
    QCoro::Task<> action = app.viewModel().performServiceAction(runner, PopoverViewModel::ServiceAction::stop);
    ASSERT_TRUE(app.viewModel().actionInProgress());
    EXPECT_TRUE(app.updater()->shouldPostponeRelaunch(install));
    ASSERT_TRUE(QTest::qWaitFor([&app] { return !app.viewModel().actionInProgress(); }, 10000));
    // The action is over, but the updater is still in its one-second pause on the manual clock, so
    // nothing is installed until the clock moves.
    EXPECT_EQ(installs, 0);
    // The updater's next check, a second later, finds the action over and installs.
    harness.clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&installs] { return installs == 1; }, 10000));
    // The list is searched, not compared whole, because the application loop of a normal run asks
    // for its pauses on the same clock.
    EXPECT_NE(std::find(harness.clock->pauses.begin(), harness.clock->pauses.end(), std::chrono::seconds(1)),
              harness.clock->pauses.end());
}

TEST(LaunchWiringTests, TheLoginItemFollowsTheSwitch)
{
    AppHarness harness;
    CorvaneApp& app = harness.start();
    app.setOpenAtLogin(true);
    app.setOpenAtLogin(false);
    EXPECT_EQ(harness.record->loginItemCalls, (std::vector<std::string>{"register", "unregister"}));
}

} // namespace
} // namespace corvane::testing
