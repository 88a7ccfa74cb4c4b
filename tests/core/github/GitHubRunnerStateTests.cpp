/*
 * Checks how a runner's known id and name are looked up in the result of listing GitHub's runners.
 * The answer is unknown with the listing error, unregistered, or registered with an online flag, a
 * busy flag and the label names. The table feeds resolve with hand-built runners, so no request is
 * made, and compares whole states. That comparison rests on equality, which the last test checks
 * separately.
 */
#include "TableCases.h"
#include "github/GitHubRunnerState.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

GitHubRunner runner(std::int64_t id, std::string name, std::string status = "online", bool busy = false,
                    std::vector<std::string> labels = {})
{
    std::vector<GitHubRunnerLabel> records;
    // The labels were taken by value, so their strings can be moved out. The loop variable must
    // not be const, or the move would silently become a copy.
    for (auto& label : labels)
        records.push_back({std::move(label)});
    return {id, std::move(name), "macOS", std::move(status), busy, std::move(records)};
}

struct ResolveCase {
    const char* name;
    // The id and the name are both optional, and one of them is enough for a match; with neither,
    // no runner can match.
    std::optional<std::int64_t> agentID;
    std::optional<std::string> agentName;
    // Holds either the error of a failed listing or the list of runners, which is why the table
    // can put both kinds of value in this place.
    GitHubRunnerState::ListResult listResult;
    GitHubRunnerState expected;
};
CORVANE_TABLE_CASE_PRINTS(ResolveCase, row.name)

class GitHubRunnerStateResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(GitHubRunnerStateResolve, FindsTheRunner)
{
    const ResolveCase& row = GetParam();
    EXPECT_EQ(GitHubRunnerState::resolve(row.agentID, row.agentName, row.listResult), row.expected);
}

using Runners = std::vector<GitHubRunner>;

// A listing error wins even when an id is known. Otherwise the list is walked in order and the
// first runner with the same id or the same name decides: in FirstMatchDecides runner 1 matches by
// name before runner 23 is reached by id, so the result is offline with label a. Names must match
// in letter case, but the status need not: "ONLINE" is online, while "online " with its space and
// any unfamiliar word count as not online.
INSTANTIATE_TEST_SUITE_P(
    Cases, GitHubRunnerStateResolve,
    ::testing::Values(
        ResolveCase{"ListingErrorEvenWithAnId", 23, "build", GitHubError::needsAdmin("o/r"),
                    GitHubRunnerState::unknown(GitHubError::needsAdmin("o/r"))},
        ResolveCase{"EmptyList", 23, "build", Runners{}, GitHubRunnerState::unregistered()},
        ResolveCase{"NoIdNoName", std::nullopt, std::nullopt, Runners{runner(23, "build")},
                    GitHubRunnerState::unregistered()},
        ResolveCase{"ById", 23, "old-name", Runners{runner(5, "other"), runner(23, "build", "online", true, {"self-hosted", "ARM64"})},
                    GitHubRunnerState::registered(true, true, {"self-hosted", "ARM64"})},
        ResolveCase{"ByNameAfterReRegistration", 23, "build", Runners{runner(99, "build", "offline")},
                    GitHubRunnerState::registered(false, false, {})},
        ResolveCase{"NameIsCaseSensitive", std::nullopt, "Build", Runners{runner(99, "build")},
                    GitHubRunnerState::unregistered()},
        ResolveCase{"FirstMatchDecides", 23, "build",
                    Runners{runner(1, "build", "offline", false, {"a"}), runner(23, "x", "online", true, {"b"})},
                    GitHubRunnerState::registered(false, false, {"a"})},
        ResolveCase{"StatusCapitalised", 1, std::nullopt, Runners{runner(1, "a", "Online")},
                    GitHubRunnerState::registered(true, false, {})},
        ResolveCase{"StatusUpperCase", 1, std::nullopt, Runners{runner(1, "a", "ONLINE")},
                    GitHubRunnerState::registered(true, false, {})},
        ResolveCase{"StatusOtherWord", 1, std::nullopt, Runners{runner(1, "a", "idle")},
                    GitHubRunnerState::registered(false, false, {})},
        ResolveCase{"StatusWithSpace", 1, std::nullopt, Runners{runner(1, "a", "online ")},
                    GitHubRunnerState::registered(false, false, {})},
        ResolveCase{"StatusEmpty", 1, std::nullopt, Runners{runner(1, "a", "")},
                    GitHubRunnerState::registered(false, false, {})}),
    [](const ::testing::TestParamInfo<ResolveCase>& row) { return std::string(row.param.name); });

TEST(GitHubRunnerState, EqualityComparesCaseAndPayload)
{
    // The order of the labels is part of the value, so the same labels in another order make a
    // different state.
    EXPECT_NE(GitHubRunnerState::registered(true, false, {"a", "b"}), GitHubRunnerState::registered(true, false, {"b", "a"}));
    // Two unknown states are equal only if they carry the same error; the shared case is not
    // enough.
    EXPECT_NE(GitHubRunnerState::unknown(GitHubError::signedOut()), GitHubRunnerState::unknown(GitHubError::networkError()));
    EXPECT_NE(GitHubRunnerState::unregistered(), GitHubRunnerState::unknown(GitHubError::signedOut()));
}

} // namespace
} // namespace corvane
