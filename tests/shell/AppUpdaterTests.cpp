/*
 * Checks how a relaunch for an update is held back while the user is busy. The updater gets its
 * busy check, its framework and its way of sleeping from outside, so most waits here run on
 * VirtualClock: Scenario answers the busy check from that clock and notes when the install handler
 * is called. The tests pump the event loop until a condition holds, then compare counts and
 * virtual times.
 */
#include "shell/AppUpdater.h"

#include "QtTestApplication.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Stands in for the update framework: records the delegate it was started with and asks it, as
// the real one does, before relaunching.
class FakeUpdateFramework final : public UpdateFramework {
public:
    // Takes a pointer to the test's own variable, because the framework object is handed over to
    // the updater and the test keeps no access to it.
    explicit FakeUpdateFramework(UpdateDelegate** started)
        : started_(started)
    {
    }
    void start(UpdateDelegate& delegate) override { *started_ = &delegate; }

private:
    UpdateDelegate** started_;
};

// Time for the updater's waits: each sleep moves a virtual monotonic clock on by its length and
// returns through the event loop, as a timer would, without waiting for real.
struct VirtualClock {
    std::chrono::milliseconds now{0};
    // Sleeps begun but not yet finished; zero tells a test that no wait is under way.
    int pendingSleeps = 0;
};

// A QCoro task starts running at once, so the sleep is already counted when this returns. The
// clock is held by value because the coroutine continues after its caller has moved on.
QCoro::Task<> advance(std::shared_ptr<VirtualClock> clock, std::chrono::milliseconds interval)
{
    ++clock->pendingSleeps;
    co_await QCoro::sleepFor(0ms);
    clock->now += interval;
    --clock->pendingSleeps;
}

AppUpdater::Sleep virtualSleep(std::shared_ptr<VirtualClock> clock)
{
    return [clock](std::chrono::milliseconds interval) { return advance(clock, interval); };
}

// A user action on the virtual clock, and the install handler's calls.
struct Scenario {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::chrono::milliseconds actionEnds{0};
    int busyChecks = 0;
    int installs = 0;
    std::optional<std::chrono::milliseconds> installedAt;

    std::function<bool()> isBusy()
    {
        return [this] {
            ++busyChecks;
            return clock->now < actionEnds;
        };
    }
    std::function<void()> install()
    {
        return [this] {
            ++installs;
            installedAt = clock->now;
        };
    }
};

TEST(AppUpdaterTests, StartsTheFrameworkWithItselfAsDelegate)
{
    UpdateDelegate* started = nullptr;
    AppUpdater updater([] { return false; }, std::make_unique<FakeUpdateFramework>(&started));

    EXPECT_TRUE(updater.hasController());
    EXPECT_EQ(started, &updater);
}

TEST(AppUpdaterTests, WithoutAFrameworkOnlyTheRuleIsKept)
{
    AppUpdater updater([] { return true; }, nullptr);

    EXPECT_FALSE(updater.hasController());
}

TEST(AppUpdaterTests, ARelaunchWhileIdleIsNotPostponed)
{
    Scenario scenario;
    AppUpdater updater(scenario.isBusy(), nullptr, virtualSleep(scenario.clock));

    EXPECT_FALSE(updater.shouldPostponeRelaunch(scenario.install()));
    // No sleep may have begun. The handler is not called either: returning false leaves the
    // relaunch to the caller.
    EXPECT_TRUE(test::processEventsUntil([&] { return scenario.clock->pendingSleeps == 0; }));
    EXPECT_EQ(scenario.installs, 0);
    EXPECT_EQ(scenario.busyChecks, 1);
}

TEST(AppUpdaterTests, ARelaunchDuringAnActionWaitsAndInstallsOnceWithinASecondAfterIt)
{
    Scenario scenario;
    // Checks fall at 0, 1000, up to 6000 ms. At 5000 the action is still running, at 6000 it is
    // over, so the install happens at 6000, inside the range below.
    scenario.actionEnds = 5500ms;
    AppUpdater updater(scenario.isBusy(), nullptr, virtualSleep(scenario.clock));

    EXPECT_TRUE(updater.shouldPostponeRelaunch(scenario.install()));
    EXPECT_EQ(scenario.installs, 0);

    ASSERT_TRUE(test::processEventsUntil([&] { return scenario.installs > 0; }));
    ASSERT_TRUE(scenario.installedAt.has_value());
    EXPECT_GE(*scenario.installedAt, 5500ms);
    EXPECT_LE(*scenario.installedAt, 6500ms);
    EXPECT_EQ(scenario.busyChecks, 7); // at 0 s and after each of the six 1-second sleeps

    // Lets any leftover sleep finish, so a second install would show up.
    EXPECT_TRUE(test::processEventsUntil([&] { return scenario.clock->pendingSleeps == 0; }));
    EXPECT_EQ(scenario.installs, 1);
}

TEST(AppUpdaterTests, DestroyingTheUpdaterCancelsTheWait)
{
    Scenario scenario;
    scenario.actionEnds = 10s;
    auto updater = std::make_unique<AppUpdater>(scenario.isBusy(), nullptr, virtualSleep(scenario.clock));
    ASSERT_TRUE(updater->shouldPostponeRelaunch(scenario.install()));
    // Stops midway: two seconds have passed of an action that lasts ten.
    ASSERT_TRUE(test::processEventsUntil([&] { return scenario.clock->now >= 2s; }));

    updater.reset();
    const int checksBefore = scenario.busyChecks;
    // From here a surviving wait would find the user idle and install, so the unchanged counts
    // prove it was cancelled.
    scenario.actionEnds = 0ms;

    EXPECT_TRUE(test::processEventsUntil([&] { return scenario.clock->pendingSleeps == 0; }));
    EXPECT_EQ(scenario.busyChecks, checksBefore);
    EXPECT_EQ(scenario.installs, 0);
}

TEST(AppUpdaterTests, TheDefaultSleepWaitsOnATimer)
{
    bool busy = true;
    int installs = 0;
    // An empty sleep function selects the default one; the 5 ms interval keeps the real wait
    // short.
    AppUpdater updater([&busy] { return busy; }, nullptr, {}, 5ms);

    ASSERT_TRUE(updater.shouldPostponeRelaunch([&installs] { ++installs; }));
    // The first check was made inside the call above, so only a later one, after a real sleep, can
    // see this.
    busy = false;

    ASSERT_TRUE(test::processEventsUntil([&] { return installs > 0; }));
    EXPECT_EQ(installs, 1);
}

} // namespace
} // namespace corvane
