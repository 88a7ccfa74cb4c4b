/*
 * Checks how a listener's presence and a job's start time become one local state, and when that
 * state permits a cleanup.
 */
#include "process/LocalRunnerState.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const Date busySince = dateFromSecondsSince1970(1'700'000'000.25);

TEST(LocalRunnerState, FromSamplerFindings)
{
    struct Row { bool listenerAlive; std::optional<Date> jobStartedAt; LocalRunnerState expected; bool allowsCleanup; };
    // A start time alone makes the runner busy, even without a listener, and busy is the one state
    // here that forbids cleanup. The listener decides between idle and offline only when there is
    // no job.
    for (const Row& row : std::initializer_list<Row>{
             {true, busySince, LocalRunnerState::busy(busySince), false},
             {false, busySince, LocalRunnerState::busy(busySince), false},
             {true, std::nullopt, LocalRunnerState::idle(), true},
             {false, std::nullopt, LocalRunnerState::offline(), true},
         }) {
        LocalRunnerState state = LocalRunnerState::from(row.listenerAlive, row.jobStartedAt);
        EXPECT_EQ(state, row.expected) << row.listenerAlive;
        EXPECT_EQ(state.allowsCleanup(), row.allowsCleanup) << row.listenerAlive;
    }
}

TEST(LocalRunnerState, BusyStatesAreEqualOnlyWithEqualTimes)
{
    EXPECT_EQ(LocalRunnerState::busy(busySince), LocalRunnerState::busy(busySince));
    // One microsecond is enough to tell two jobs apart.
    EXPECT_NE(LocalRunnerState::busy(busySince), LocalRunnerState::busy(busySince + std::chrono::microseconds(1)));
    EXPECT_NE(LocalRunnerState::idle(), LocalRunnerState::offline());
}

} // namespace
} // namespace corvane
