/*
 * Checks how GitHub's JSON for runners, workflow runs and run jobs turns into records and back.
 * Decoding cases compare whole records, so a field that is dropped or misread fails the
 * comparison. Malformed input goes through expectInvalid, which wants one particular error value,
 * and encoded records go through expectRoundTrip, which decodes what was just written. Runner
 * lists may also come as several pages in one text: page builds such text, decodePages joins it,
 * and isComplete tells whether the pages add up to the total they announce.
 */
#include "github/GitHubRecords.h"
#include "TableCases.h"

#include "filesystem/RunnerCoreError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

// The span is a view of the caller's characters and copies nothing, so the text must outlive the
// decode call. A temporary string passed in the same full expression lives long enough.
std::span<const std::uint8_t> bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Response must be named at the call when the default decoder is used, because a template argument
// cannot be deduced from a default argument. Passing decodePages instead puts the page reader
// under the same check.
template <class Response>
void expectInvalid(std::string_view json, Response (*decode)(std::span<const std::uint8_t>) = &Response::decode)
{
    try {
        decode(bytes(json));
        // Reached when the decoder returned normally. Without this line, input that is wrongly
        // accepted would pass unnoticed. The failure is not fatal, so a caller's loop goes on to
        // its next input.
        ADD_FAILURE() << "decoded: " << json;
    } catch (const RunnerCoreError& error) {
        // A RunnerCoreError with another value fails here and shows the input. An exception of
        // another type is not caught and ends the calling test as a failure.
        EXPECT_EQ(error, RunnerCoreError::invalidJSON()) << json;
    }
}

// Proves that encode and decode agree with each other, not that the key names are right: a key
// misspelled in both directions would still pass. The literal strings at the end of the encoding
// test settle the names.
template <class Response>
void expectRoundTrip(const Response& response)
{
    // Kept in a named variable because bytes takes only a view of it and the failure message
    // prints it again.
    std::string encoded = response.encode();
    EXPECT_EQ(Response::decode(bytes(encoded)), response) << encoded;
}

TEST(GitHubRecords, DecodesRunnerList)
{
    // The second id, 9007199254740993, is 2^53 + 1, which a double cannot hold; a decoder that
    // went through floating point would give 9007199254740992. The labels also carry keys that the
    // records do not keep, and one label has nothing but its name.
    constexpr std::string_view json = R"({
        "total_count": 2,
        "runners": [
            {"id": 23, "name": "mac-mini-1", "os": "macOS", "status": "online", "busy": true,
             "labels": [{"id": 1, "name": "self-hosted", "type": "read-only"}, {"name": "ARM64"}]},
            {"id": 9007199254740993, "name": "build", "os": null, "status": "offline", "busy": false, "labels": []}
        ]})";
    // The total comes after the runners in the record, although it comes first in the JSON. A null
    // os is expected as no value, not as an empty string.
    GitHubRunnersResponse expected{{
        {23, "mac-mini-1", "macOS", "online", true, {{"self-hosted"}, {"ARM64"}}},
        {9007199254740993, "build", std::nullopt, "offline", false, {}},
    }, 2};
    EXPECT_EQ(GitHubRunnersResponse::decode(bytes(json)), expected);
}

// A runner list page as GitHub sends it: runners with the given ids, and the total.
std::string page(std::vector<int> ids, std::optional<int> total)
{
    std::string runners;
    // The name in the JSON is r"}{ with its quote escaped. Code that looks for the end of a page
    // by counting braces, without following strings and escapes, would cut the page in the wrong
    // place.
    for (int id : ids)
        runners += (runners.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(id)
                 + R"(,"name":"r\"}{","status":"online","busy":false,"labels":[]})";
    // Without a total the key is left out altogether, not written as null. For no ids and a total
    // of 0 the result is {"total_count":0,"runners":[]}.
    return "{" + (total ? R"("total_count":)" + std::to_string(*total) + "," : std::string()) + R"("runners":[)" + runners + "]}";
}

struct PagesCase {
    const char* name;
    std::string output;
    // Counts the records over all pages, so a runner that is listed twice counts twice.
    std::size_t runnersRead;
    bool complete;
};

// GoogleTest finds this overload through the namespace of PagesCase and prints the case name in
// messages, where it would otherwise dump the bytes of the object.
void PrintTo(const PagesCase& pagesCase, std::ostream* out)
{
    *out << pagesCase.name;
}

class RunnerPages : public ::testing::TestWithParam<PagesCase> {};

TEST_P(RunnerPages, AreCompleteOnlyWhenEveryRunnerWasRead)
{
    // Incomplete pages are still decoded without an error, so the runners that were read stay
    // available and isComplete alone carries the doubt.
    const auto response = GitHubRunnersResponse::decodePages(bytes(GetParam().output));
    EXPECT_EQ(response.runners.size(), GetParam().runnersRead);
    EXPECT_EQ(response.isComplete(), GetParam().complete);
}

// A matching count is not enough to be complete. In totalChangedBetweenPages four runners are read
// and the last total is 4, but the first page said 3. In aRunnerListedTwice three records meet a
// total of 3, but the ids are 1, 2 and 2, so one runner is still unread. Without a total nothing
// can be confirmed, so that list counts as incomplete too.
INSTANTIATE_TEST_SUITE_P(
    All, RunnerPages,
    ::testing::Values(PagesCase{"onePage", page({1, 2}, 2), 2, true},
                      PagesCase{"twoPagesBackToBack", page({1, 2}, 3) + page({3}, 3), 3, true},
                      PagesCase{"pagesOnLinesOfTheirOwn", page({1}, 2) + "\n" + page({2}, 2) + "\n", 2, true},
                      PagesCase{"noRunnersAtAll", page({}, 0), 0, true},
                      PagesCase{"firstPageOfTwo", page({1, 2}, 3), 2, false},
                      PagesCase{"totalChangedBetweenPages", page({1, 2}, 3) + page({3, 4}, 4), 4, false},
                      PagesCase{"aRunnerListedTwice", page({1, 2}, 3) + page({2}, 3), 3, false},
                      PagesCase{"noTotal", page({1}, std::nullopt), 1, false}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST(GitHubRecords, RunnerPagesRejectWhatIsNotASequenceOfLists)
{
    // Valid by itself, so the longer outputs below fail because of what is put after or around it.
    const std::string good = page({1}, 1);
    // Blank output is an error, unlike a page with an empty list. A good first page does not
    // rescue the rest: a second page cut after nine characters, a stray letter, an array after the
    // page, or a page whose opening brace became a bracket rejects the whole output. Pages wrapped
    // in one array are refused as well.
    for (const std::string& output : {std::string(), std::string("  \n"), good + "[]", good + good.substr(0, 9),
                                      good + "x", "[" + good + "]", good + page({2}, 1).replace(0, 1, "[")})
        expectInvalid<GitHubRunnersResponse>(output, &GitHubRunnersResponse::decodePages);
}

TEST(GitHubRecords, RunnerWithoutOSDecodesWithNone)
{
    // The total is missing here too, and plain decode accepts that.
    auto response = GitHubRunnersResponse::decode(
        bytes(R"({"runners": [{"id": 1, "name": "a", "status": "online", "busy": false, "labels": []}]})"));
    // Stops the test before the index below could reach past the end of an empty list.
    ASSERT_EQ(response.runners.size(), 1u);
    EXPECT_EQ(response.runners[0].os, std::nullopt);
}

TEST(GitHubRecords, RejectsMalformedRunnerLists)
{
    // The inputs go from the outside in: text that is no JSON object, a runners key that is
    // missing or no array, then a runner lacking one required field at a time, then wrong types.
    // No value is converted: "1" and 1.0 are not ids, and 0 is not false. The id
    // 9223372036854775808 is one more than a signed 64-bit integer holds. The last input is no raw
    // string because it needs the escape for a byte that is not valid UTF-8.
    for (std::string_view json : {
             "",
             "not json",
             "[]",
             "null",
             R"({"runners": [)",
             R"({})",
             R"({"runners": null})",
             R"({"runners": {}})",
             R"({"runners": [1]})",
             R"({"runners": [{"name": "a", "status": "online", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 1, "status": "online", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 1, "name": "a", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 1, "name": "a", "status": "online", "labels": []}]})",
             R"({"runners": [{"id": 1, "name": "a", "status": "online", "busy": false}]})",
             R"({"runners": [{"id": "1", "name": "a", "status": "online", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 1.0, "name": "a", "status": "online", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 9223372036854775808, "name": "a", "status": "online", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 1, "name": null, "status": "online", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 1, "name": "a", "status": "online", "busy": 0, "labels": []}]})",
             R"({"runners": [{"id": 1, "name": "a", "os": 7, "status": "online", "busy": false, "labels": []}]})",
             R"({"runners": [{"id": 1, "name": "a", "status": "online", "busy": false, "labels": [{"id": 3}]}]})",
             R"({"runners": [{"id": 1, "name": "a", "status": "online", "busy": false, "labels": ["x"]}]})",
             "{\"runners\": [{\"id\": 1, \"name\": \"\xff\", \"status\": \"online\", \"busy\": false, \"labels\": []}]}",
         }) {
        expectInvalid<GitHubRunnersResponse>(json);
    }
}

// The accepting side of the range check: both ends of the signed 64-bit range decode exactly,
// while one more than the upper end is refused in the malformed lists above.
TEST(GitHubRecords, ExtremeIntegerIdsDecode)
{
    auto response = GitHubRunnersResponse::decode(bytes(
        R"({"runners": [{"id": -9223372036854775808, "name": "a", "status": "s", "busy": false, "labels": []},
                        {"id": 9223372036854775807, "name": "b", "status": "s", "busy": false, "labels": []}]})"));
    ASSERT_EQ(response.runners.size(), 2u);
    EXPECT_EQ(response.runners[0].id, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(response.runners[1].id, std::numeric_limits<std::int64_t>::max());
}

TEST(GitHubRecords, DecodesWorkflowRuns)
{
    // Run 2 has an empty pull request list and run 3 has none at all. Run 3 also spells its keys
    // in camel case, which must not be taken for head_branch and html_url.
    constexpr std::string_view json = R"({"total_count": 3, "workflow_runs": [
        {"id": 1, "name": "CI", "head_branch": "main", "html_url": "https://github.com/o/r/actions/runs/1",
         "pull_requests": [{"number": 42, "url": "x"}]},
        {"id": 2, "name": null, "head_branch": null, "pull_requests": []},
        {"id": 3, "headBranch": "camel", "htmlUrl": "camel"}
    ]})";
    // An empty list and a missing list are different values here: run 2 expects an empty vector,
    // run 3 expects no vector.
    GitHubWorkflowRunsResponse expected{{
        {1, "CI", "main", "https://github.com/o/r/actions/runs/1", std::vector<GitHubPullRequestRef>{{42}}},
        {2, std::nullopt, std::nullopt, std::nullopt, std::vector<GitHubPullRequestRef>{}},
        {3, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    }};
    EXPECT_EQ(GitHubWorkflowRunsResponse::decode(bytes(json)), expected);
}

TEST(GitHubRecords, RejectsMalformedWorkflowRuns)
{
    // The id is required. The other fields may be missing, but when present they must have the
    // right type, so a name of 5 is an error and not treated as absent. The last input shows that
    // one bad pull request in the second run rejects the whole response, the good first run
    // included.
    for (std::string_view json : {
             R"({"runs": []})",
             R"({"workflow_runs": [{"name": "CI"}]})",
             R"({"workflow_runs": [{"id": 1, "name": 5}]})",
             R"({"workflow_runs": [{"id": 1, "head_branch": true}]})",
             R"({"workflow_runs": [{"id": 1, "html_url": {}}]})",
             R"({"workflow_runs": [{"id": 1, "pull_requests": {}}]})",
             R"({"workflow_runs": [{"id": 1, "pull_requests": [{}]}]})",
             R"({"workflow_runs": [{"id": 1, "pull_requests": [{"number": "42"}]}]})",
             R"({"workflow_runs": [{"id": 1}, {"id": 2, "pull_requests": [{"url": "x"}]}]})",
         }) {
        expectInvalid<GitHubWorkflowRunsResponse>(json);
    }
}

TEST(GitHubRecords, DecodesRunJobs)
{
    // Job 8 gives its optional fields as null and job 9 leaves them out; both must decode to no
    // value. The steps key has no counterpart in the record and is passed over.
    constexpr std::string_view json = R"({"jobs": [
        {"id": 7, "name": "build", "runner_id": 23, "runner_name": "mac-mini-1", "started_at": "2024-05-01T10:00:00Z",
         "steps": []},
        {"id": 8, "name": "test", "runner_id": null, "runner_name": null, "started_at": null},
        {"id": 9, "name": "lint"}
    ]})";
    GitHubRunJobsResponse expected{{
        {7, "build", 23, "mac-mini-1", "2024-05-01T10:00:00Z"},
        {8, "test", std::nullopt, std::nullopt, std::nullopt},
        {9, "lint", std::nullopt, std::nullopt, std::nullopt},
    }};
    EXPECT_EQ(GitHubRunJobsResponse::decode(bytes(json)), expected);
}

TEST(GitHubRecords, RejectsMalformedRunJobs)
{
    // A job needs both an id and a name, while a run needs only its id. A runner_id of 2.5 is
    // refused rather than rounded, and a start time given as a number is refused because the field
    // is text.
    for (std::string_view json : {
             R"({"jobs": [{"name": "build"}]})",
             R"({"jobs": [{"id": 7}]})",
             R"({"jobs": [{"id": 7, "name": "build", "runner_id": "23"}]})",
             R"({"jobs": [{"id": 7, "name": "build", "runner_id": 2.5}]})",
             R"({"jobs": [{"id": 7, "name": "build", "runner_name": 1}]})",
             R"({"jobs": [{"id": 7, "name": "build", "started_at": 0}]})",
             R"({"jobs": "none"})",
         }) {
        expectInvalid<GitHubRunJobsResponse>(json);
    }
}

TEST(GitHubRecords, EncodingUsesTheSameKeysAndDecodesBack)
{
    // The negative id and the missing total must survive the trip as well.
    expectRoundTrip(GitHubRunnersResponse{{
        {23, "mac-mini-1", "macOS", "online", true, {{"self-hosted"}, {"ARM64"}}},
        {-1, "b", std::nullopt, "offline", false, {}},
    }, std::nullopt});
    // The total is independent of the list length: 250 is kept beside a single runner, as on one
    // page of a longer list.
    expectRoundTrip(GitHubRunnersResponse{{{5, "c", std::nullopt, "online", true, {}}}, 250});
    // Run 2 and run 3 come back equal only if encode writes an empty array for the one and leaves
    // the key out for the other.
    expectRoundTrip(GitHubWorkflowRunsResponse{{
        {1, "CI", "main", "https://github.com/o/r/actions/runs/1", std::vector<GitHubPullRequestRef>{{42}, {43}}},
        {2, std::nullopt, std::nullopt, std::nullopt, std::vector<GitHubPullRequestRef>{}},
        {3, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    }});
    expectRoundTrip(GitHubRunJobsResponse{{
        {7, "build", 23, "mac-mini-1", "2024-05-01T10:00:00Z"},
        {8, "test", std::nullopt, std::nullopt, std::nullopt},
    }});
    // The start time is the plain text "t", which is no date, so encode passes the text through
    // without interpreting it.
    GitHubRunJobsResponse jobs{{{8, "test", std::nullopt, std::nullopt, "t"}}};
    // Compares the exact text, which fixes the key names, the order of the keys and the absence of
    // spaces. Fields without a value are left out rather than written as null.
    EXPECT_EQ(jobs.encode(), R"({"jobs":[{"id":8,"name":"test","started_at":"t"}]})");
    GitHubWorkflowRunsResponse runs{{{2, std::nullopt, "main", std::nullopt, std::vector<GitHubPullRequestRef>{{5}}}}};
    EXPECT_EQ(runs.encode(), R"({"workflow_runs":[{"head_branch":"main","id":2,"pull_requests":[{"number":5}]}]})");
}

} // namespace
} // namespace corvane
