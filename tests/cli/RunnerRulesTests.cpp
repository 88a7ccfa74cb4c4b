/*
 * Checks that the refusal texts for start, clean, remove and reinstate show a runner's name with
 * its escape character, line break and text-direction control spelled out. One runner and one
 * fixed time serve every row.
 */
#include "RunnerRules.h"
#include "SnapshotBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::ctl {
namespace {

TEST(RunnerRulesTest, RefusalsShowTheRunnersNameOnOneLine)
{
    RunnerSnapshot runner = test::managedRunner("evil\x1b[2J\nname\u202e", "1:2");
    const Date now = test::testNow();
    struct Row {
        const char* name;
        std::function<std::optional<std::string>()> refusal;
    };
    const Row rows[] = {
        {"start", [&] { return startRefusal(runner, now); }},
        {"clean while busy", [&] {
             // The other rows use the runner as it is; this one needs a busy copy, and copying
             // leaves the shared runner unchanged.
             RunnerSnapshot busy = runner;
             busy.localState = LocalRunnerState::busy(now);
             return cleanRefusal(busy, now);
         }},
        {"remove while registered", [&] { return removeRefusal(runner, false, now); }},
        {"reinstate while registered", [&] { return reinstateRefusal(runner, false, now); }},
    };
    for (const Row& row : rows) {
        const auto text = row.refusal();
        ASSERT_TRUE(text) << row.name;
        EXPECT_NE(text->find("evil\\x1b[2J\\nname\\u202e"), std::string::npos) << row.name << ": " << *text;
        EXPECT_EQ(text->find_first_of("\x1b\n"), std::string::npos) << row.name;
    }
}

} // namespace
} // namespace corvane::ctl
