/*
 * Picks a runner out of a fixed list by the argument a user would type, and checks either the
 * chosen id or the whole error text. Both tests build the list anew through runners(), which holds
 * two runners of the same name and one whose name equals another's id.
 */
#include "RunnerSelection.h"
#include "SnapshotBuilder.h"

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

using test::managedRunner;

std::vector<RunnerSnapshot> runners()
{
    RunnerSnapshot twinA = managedRunner("twin", "1:20");
    twinA.rootURL = "/home/ci/a/twin";
    RunnerSnapshot twinB = managedRunner("twin", "1:21");
    twinB.rootURL = "/home/ci/b/twin";
    // A runner whose name is another runner's id: the id wins.
    return {managedRunner("mac-1", "1:10"), twinA, twinB, managedRunner("1:10", "1:30")};
}

TEST(RunnerSelectionTest, PicksByIdThenByExactName)
{
    struct Row {
        const char* argument;
        const char* id;
    };
    // 1:10 must give the first runner rather than 1:30, whose name it is, and 1:21 reaches a twin
    // that its name alone cannot pick.
    for (const Row& row : {Row{"1:10", "1:10"}, Row{"mac-1", "1:10"}, Row{"1:21", "1:21"}}) {
        SCOPED_TRACE(row.argument);
        auto selection = selectRunner(runners(), row.argument);
        ASSERT_TRUE(std::holds_alternative<RunnerSnapshot>(selection));
        EXPECT_EQ(std::get<RunnerSnapshot>(selection).id, row.id);
    }
}

TEST(RunnerSelectionTest, RefusesUnknownAndAmbiguousNames)
{
    struct Row {
        const char* argument;
        const char* message;
    };
    // Names match by case, so MAC-1 finds nothing although mac-1 exists.
    const Row rows[] = {
        {"MAC-1", "No runner has the id or name 'MAC-1'. corvanectl status lists every runner with its id."},
        {"", "No runner has the id or name ''. corvanectl status lists every runner with its id."},
        {"twin", "2 runners are named 'twin'; name one by its id:\n  1:20  /home/ci/a/twin\n  1:21  /home/ci/b/twin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        auto selection = selectRunner(runners(), row.argument);
        ASSERT_TRUE(std::holds_alternative<RunnerSelectionError>(selection));
        EXPECT_EQ(std::get<RunnerSelectionError>(selection).message, row.message);
    }
}

} // namespace
} // namespace corvane::ctl
