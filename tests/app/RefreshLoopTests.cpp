/*
 * Drives refresh loops tick by tick and checks what they refresh, how long they pause and that
 * they end cleanly. A loop refreshes, reports it through a signal, then pauses for its schedule's
 * interval; the tests answer each pause by advancing the manual clock. To learn when a loop's task
 * has ended, they hand it a shared token and watch that through a weak pointer. Most tests launch
 * a UI-test run, so that the loop under test is the only one using the clock.
 */
#include "AppHarness.h"

#include "model/PopoverViewModel.h"
#include "shell/RefreshLoop.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using Refresh = RefreshLoop::Refresh;

// A loop over the coordinator of a UI-test run (which has no loop of its own), on the harness's
// manual clock, recording the refreshes it reports.
struct LoopUnderTest {
    LoopUnderTest(AppHarness& harness, RefreshLoop::Schedule schedule)
        : clock(harness.clock)
        , loop(std::make_unique<RefreshLoop>(harness.app().viewModel(), schedule,
                                             [clock = harness.clock](std::chrono::milliseconds interval) {
                                                 return ManualClock::pause(clock, interval);
                                             }))
    {
        // Connected before the start, so that the first refresh, which comes without a pause, is
        // recorded too.
        QObject::connect(loop.get(), &RefreshLoop::refreshed, [this](Refresh refresh) { refreshes.push_back(refresh); });
        loop->start(running);
    }
    // Waits until `count` refreshes have run and the next pause has begun.
    bool settledAfter(std::size_t count)
    {
        // Both conditions matter. A refresh is reported before its pause begins, and advancing the
        // clock in between would end nothing and leave the loop waiting from the later time.
        return QTest::qWaitFor([this, count] { return refreshes.size() == count && clock->pending() == 1; },
                               waitLimitMs);
    }

    std::shared_ptr<ManualClock> clock;
    // The loop is given a copy of this pointer at the start; once the test drops its own, the
    // token lives only as long as the loop holds it.
    std::shared_ptr<int> running = std::make_shared<int>(0);
    std::unique_ptr<RefreshLoop> loop;
    std::vector<Refresh> refreshes;
};

// Tick 0 is the refresh at the start, so the result has one entry more than there are ticks.
std::vector<Refresh> expectedRefreshes(const RefreshLoop::Schedule& schedule, int ticks)
{
    std::vector<Refresh> expected;
    for (int tick = 0; tick <= ticks; ++tick)
        expected.push_back(schedule.refreshForTick(tick));
    return expected;
}

TEST(RefreshLoopTests, SchedulesRefreshAndPauseAsTheLoopsAsk)
{
    struct Row {
        const char* name;
        RefreshLoop::Schedule schedule;
        std::vector<Refresh> firstTicks;
    };
    const Refresh F = Refresh::full, L = Refresh::light;
    // At 5 s a tick, tick 12 falls at 60 s and is full again. The popover's schedule is full at
    // tick 0 only.
    const Row rows[] = {
        {"application: every 5 s, full once a minute", RefreshLoop::applicationSchedule, {F, L, L, L, L, L, L, L, L, L, L, L, F, L}},
        {"popover: every 2 s, light", RefreshLoop::popoverSchedule, {F, L, L, L, L, L, L, L, L, L, L, L, L, L}},
    };
    EXPECT_EQ(RefreshLoop::applicationSchedule.pause, 5s);
    EXPECT_EQ(RefreshLoop::popoverSchedule.pause, 2s);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(expectedRefreshes(row.schedule, 13), row.firstTicks);
        // Tick 24 is the second multiple of 12. A fullRefreshEvery of 0 means no repeated full
        // refresh, so there the answer is light.
        EXPECT_EQ(row.schedule.refreshForTick(24), row.schedule.fullRefreshEvery ? F : L);
    }
}

TEST(RefreshLoopTests, RunsEachRefreshAfterItsPauseOnTheManualClock)
{
    struct Row {
        const char* name;
        RefreshLoop::Schedule schedule;
        int ticks;
        int gitHubChecks; // the full refreshes that ran: the coordinator skips one within 15 s
    };
    // 24 ticks of 5 s reach 120 s, with full refreshes at ticks 0, 12 and 24, hence 3 checks. 12
    // ticks of 2 s reach 24 s with the first one only.
    const Row rows[] = {
        {"application loop: GitHub at 0, 60 and 120 s", RefreshLoop::applicationSchedule, 24, 3},
        {"popover loop: GitHub only at first", RefreshLoop::popoverSchedule, 12, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AppHarness harness;
        harness.start({"Corvane", "-CV_UI_TEST"});
        LoopUnderTest test(harness, row.schedule);
        ASSERT_TRUE(test.settledAfter(1));
        for (int tick = 1; tick <= row.ticks; ++tick) {
            harness.clock->advance(row.schedule.pause);
            ASSERT_TRUE(test.settledAfter(tick + 1)) << "tick " << tick;
        }
        EXPECT_EQ(test.refreshes, expectedRefreshes(row.schedule, row.ticks));
        // One pause follows each refresh, the last included, so 24 ticks leave 25 equal pauses.
        EXPECT_EQ(harness.clock->pauses, std::vector<std::chrono::milliseconds>(row.ticks + 1, row.schedule.pause));
        EXPECT_EQ(harness.gitHubChecks(), row.gitHubChecks);
    }
}

TEST(RefreshLoopTests, NothingRefreshesAfterTheLoopIsGone)
{
    enum class End { destroyed, stopped, coordinatorDestroyed };
    for (End end : {End::destroyed, End::stopped, End::coordinatorDestroyed}) {
        SCOPED_TRACE(static_cast<int>(end));
        AppHarness harness;
        harness.start({"Corvane", "-CV_UI_TEST"});
        LoopUnderTest test(harness, RefreshLoop::popoverSchedule);
        ASSERT_TRUE(test.settledAfter(1));
        const std::weak_ptr<int> running = test.running;
        // Without dropping the test's own reference the token could not expire, and the wait below
        // would run into its limit.
        test.running.reset();
        const int checks = harness.gitHubChecks();
        if (end == End::destroyed)
            test.loop.reset();
        else if (end == End::stopped)
            test.loop->stop();
        else
            harness.stop();

        // Far past the 2 s pause, so a loop that had survived would wake and refresh again.
        harness.clock->advance(1h);
        // Expiry shows that the loop's task has let go of the token, so the counts below are not
        // read too early.
        EXPECT_TRUE(QTest::qWaitFor([&running] { return running.expired(); }, waitLimitMs));
        EXPECT_EQ(test.refreshes.size(), 1u);
        EXPECT_EQ(harness.gitHubChecks(), checks);
    }
}

TEST(RefreshLoopTests, EndingTheLoopCutsItsTimerPauseShort)
{
    AppHarness harness;
    harness.start({"Corvane", "-CV_UI_TEST"});
    int refreshes = 0;
    auto running = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = running;
    // A pause far longer than the wait below: only cutting it short ends the task in time.
    auto loop = std::make_unique<RefreshLoop>(harness.app().viewModel(), RefreshLoop::Schedule{24h, 0});
    QObject::connect(loop.get(), &RefreshLoop::refreshed, [&refreshes] { ++refreshes; });
    // Moved, not copied, so that the test keeps only the weak pointer.
    loop->start(std::move(running));
    ASSERT_TRUE(QTest::qWaitFor([&refreshes] { return refreshes == 1; }, waitLimitMs));

    loop.reset();
    EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.expired(); }, waitLimitMs));
    EXPECT_EQ(refreshes, 1);
}

TEST(RefreshLoopTests, TheApplicationOwnsOneLoopOfEachKind)
{
    AppHarness harness;
    CorvaneApp& app = harness.start();
    ASSERT_NE(app.applicationLoop(), nullptr);
    EXPECT_EQ(app.applicationLoop()->schedule(), RefreshLoop::applicationSchedule);
    EXPECT_TRUE(app.applicationLoop()->isStarted());
    // The caller owns the popover's loop, whereas the application keeps its own and gives out a
    // plain pointer.
    const std::unique_ptr<RefreshLoop> popover = app.startPopoverLoop();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->schedule(), RefreshLoop::popoverSchedule);
    EXPECT_TRUE(popover->isStarted());
}

} // namespace
} // namespace corvane::testing
