#include "process/LocalRunnerState.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const Date jobStart = dateFromSecondsSince1970(1'700'000'000.25);

TEST(LocalRunnerState, FromSamplerFindings)
{
    struct Row { bool listenerAlive; std::optional<Date> jobStartedAt; LocalRunnerState expected; bool allowsCleanup; };
    for (const Row& row : std::initializer_list<Row>{
             {true, jobStart, LocalRunnerState::busy(jobStart), false},
             {false, jobStart, LocalRunnerState::busy(jobStart), false},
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
    EXPECT_EQ(LocalRunnerState::busy(jobStart), LocalRunnerState::busy(jobStart));
    EXPECT_NE(LocalRunnerState::busy(jobStart), LocalRunnerState::busy(jobStart + std::chrono::microseconds(1)));
    EXPECT_NE(LocalRunnerState::idle(), LocalRunnerState::offline());
}

} // namespace
} // namespace corvane
