// How often each refresh reads the process table: one reading serves discovery and sampling.
#include "CoordinatorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace corvane {
namespace {

using namespace testing;

struct ReadingCase {
    const char* operation;
    std::function<void(CoordinatorHarness&)> run;
    int tableReadings;
};

void PrintTo(const ReadingCase& row, std::ostream* out) { *out << row.operation; }

class RefreshReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(RefreshReadingTest, ReadsTheTableOnceForDiscoveryAndSamplingAlike)
{
    CoordinatorHarness h;
    // No launch agent: only the listener in the process list leads discovery to the folder.
    const RunnerSpec handStarted{"hand-1", 14, "octo/app", false};
    h.addRunner(handStarted);
    h.processes->setProcesses({CoordinatorHarness::listener(handStarted.name, 301)});
    h.advance(15);

    GetParam().run(h);

    EXPECT_EQ(h.processes->listCount(), GetParam().tableReadings);
    EXPECT_TRUE(h.snapshot(handStarted.name).localState.isIdle());
    EXPECT_TRUE(h.snapshot(handStarted.name).startedByHand);
}

INSTANTIATE_TEST_SUITE_P(
    EachRefresh, RefreshReadingTest,
    ::testing::Values(
        ReadingCase{"lightRefresh", [](CoordinatorHarness& h) { h.run(h.viewModel().lightRefresh()); }, 1},
        // Once for the first rebuild and once after the passes, whose launchd answers it combines with.
        ReadingCase{"fullRefresh", [](CoordinatorHarness& h) { h.run(h.viewModel().fullRefresh()); }, 2},
        ReadingCase{"rebuildNow", [](CoordinatorHarness& h) { h.viewModel().rebuildNow(); }, 1}),
    [](const ::testing::TestParamInfo<ReadingCase>& row) { return std::string(row.param.operation); });

} // namespace
} // namespace corvane
