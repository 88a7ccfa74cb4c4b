/*
 * Checks how the runner's JSON settings are read, written and turned into a repository. Parsing
 * takes raw bytes and either returns a complete RunnerConfig or throws one and the same
 * invalidJSON error, whatever the cause. Encoding writes a compact object with a fixed key order,
 * which parse must read back to an equal value. The repository is derived from the stored URL on
 * request, so it follows changes to that field.
 */
#include "config/RunnerConfig.h"
#include "filesystem/RunnerCoreError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Copies byte for byte, so byte-order marks and broken UTF-8 reach the parser unchanged.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The line break inside the raw string is part of the data and counts as JSON whitespace. The
// values have to match fullConfig().
const std::string fullFile = R"({"agentId": 42, "agentName": "mac-mini", "poolId": 1, "serverUrl": "https://pipelines.actions.githubusercontent.com/abc",
  "gitHubUrl": "https://github.com/octo-org/build-tools", "workFolder": "_work"})";

RunnerConfig fullConfig()
{
    return RunnerConfig{42, "mac-mini", 1, "https://pipelines.actions.githubusercontent.com/abc",
                        "https://github.com/octo-org/build-tools", "_work"};
}

TEST(RunnerConfig, DecodesValidFiles)
{
    struct Row { const char* name; std::string data; RunnerConfig expected; };
    // The URL names only an organisation, so parsing must accept a file from which no repository
    // can be derived.
    RunnerConfig minimal{7, "r", std::nullopt, std::nullopt, "https://github.com/octo-org", "w"};
    RunnerConfig ephemeral = minimal;
    ephemeral.ephemeral = true;
    const std::string minimalFile = R"({"agentId":7,"agentName":"r","gitHubUrl":"https://github.com/octo-org","workFolder":"w"})";
    // A null optional key equals an absent one, and "AgentId" is an unknown key, not a second
    // agentId, because key case matters. A wrongly typed ephemeral is read as false and does not
    // reject the file, unlike the other known keys in the next test. The integer row uses both
    // ends of the int64 range, so a detour through floating point would lose digits.
    for (const Row& row : std::vector<Row>{
             {"all six keys", fullFile, fullConfig()},
             {"leading byte-order mark", "\xEF\xBB\xBF" + fullFile, fullConfig()},
             {"optional keys absent", minimalFile, minimal},
             {"optional keys null", R"({"agentId":7,"agentName":"r","poolId":null,"serverUrl":null,"gitHubUrl":"https://github.com/octo-org","workFolder":"w"})", minimal},
             {"extra keys ignored", R"({"agentId":7,"agentName":"r","gitHubUrl":"https://github.com/octo-org","workFolder":"w","AgentId":"x","nested":{"a":[1]}})", minimal},
             {"ephemeral runner", R"({"agentId":7,"agentName":"r","gitHubUrl":"https://github.com/octo-org","workFolder":"w","ephemeral":true})", ephemeral},
             {"ephemeral of another type counts as not", R"({"agentId":7,"agentName":"r","gitHubUrl":"https://github.com/octo-org","workFolder":"w","ephemeral":"true"})", minimal},
             {"negative and extreme integers",
              R"({"agentId":9223372036854775807,"agentName":"r","poolId":-9223372036854775808,"gitHubUrl":"https://github.com/octo-org","workFolder":"w"})",
              RunnerConfig{INT64_MAX, "r", INT64_MIN, std::nullopt, "https://github.com/octo-org", "w"}},
             {"surrounding whitespace", "\n  " + minimalFile + "\r\n", minimal},
         }) {
        EXPECT_EQ(RunnerConfig::parse(bytes(row.data)), row.expected) << row.name;
    }
}

TEST(RunnerConfig, RejectsInvalidFilesWithInvalidJSON)
{
    // Closes the object and supplies the remaining required keys, so a row that uses it is faulty
    // only in what it puts in front.
    const std::string tail = R"("gitHubUrl":"https://github.com/o/r","workFolder":"w"})";
    struct Row { const char* name; std::string data; };
    // Integers must be written as integers: 1.0 and 1e2 are refused although their values are
    // whole. 9223372036854775808 is one above the largest int64 and must fail, not wrap. In the
    // UTF-8 row, C3 opens a two-byte character but 28 is no continuation byte.
    for (const Row& row : std::vector<Row>{
             {"empty input", ""},
             {"only a byte-order mark", "\xEF\xBB\xBF"},
             {"UTF-16 byte-order mark", "\xFF\xFE" + fullFile},
             {"malformed", R"({"agentId": 42, "agentName": )"},
             {"trailing garbage", fullFile + " x"},
             {"top level array", "[" + fullFile + "]"},
             {"top level string", R"("agentId")"},
             {"missing workFolder", R"({"agentId":1,"agentName":"r","gitHubUrl":"https://github.com/o/r"})"},
             {"missing agentId", R"({"agentName":"r",)" + tail},
             {"key case differs", R"({"agentID":1,"agentName":"r",)" + tail},
             {"agentId as string", R"({"agentId":"1","agentName":"r",)" + tail},
             {"agentId as real", R"({"agentId":1.0,"agentName":"r",)" + tail},
             {"agentId as exponent", R"({"agentId":1e2,"agentName":"r",)" + tail},
             {"agentId null", R"({"agentId":null,"agentName":"r",)" + tail},
             {"agentId above int64", R"({"agentId":9223372036854775808,"agentName":"r",)" + tail},
             {"agentId far out of range", R"({"agentId":123456789012345678901234567890,"agentName":"r",)" + tail},
             {"agentName as number", R"({"agentId":1,"agentName":5,)" + tail},
             {"agentName null", R"({"agentId":1,"agentName":null,)" + tail},
             {"poolId as string", R"({"agentId":1,"agentName":"r","poolId":"1",)" + tail},
             {"poolId as boolean", R"({"agentId":1,"agentName":"r","poolId":true,)" + tail},
             {"serverUrl as number", R"({"agentId":1,"agentName":"r","serverUrl":3,)" + tail},
             {"workFolder as array", R"({"agentId":1,"agentName":"r","gitHubUrl":"https://github.com/o/r","workFolder":["w"]})"},
             {"invalid UTF-8 in a string", "{\"agentId\":1,\"agentName\":\"r\xC3\x28\"," + tail},
             {"comment", "/* c */" + fullFile},
         }) {
        try {
            RunnerConfig::parse(bytes(row.data));
            // Without this a row that parses would pass unnoticed, as the checks sit in the catch
            // block.
            ADD_FAILURE() << row.name << ": decoded";
        } catch (const RunnerCoreError& error) {
            EXPECT_EQ(error, RunnerCoreError::invalidJSON()) << row.name;
        }
    }
}

TEST(RunnerConfig, EncodesKeysInOrderAndOmitsAbsentOptionals)
{
    // The comparison is on text, so key order, the lack of blanks and the unescaped slashes are
    // all fixed.
    EXPECT_EQ(fullConfig().encode(),
              R"({"agentId":42,"agentName":"mac-mini","poolId":1,"serverUrl":"https://pipelines.actions.githubusercontent.com/abc",)"
              R"("gitHubUrl":"https://github.com/octo-org/build-tools","workFolder":"_work"})");
    RunnerConfig minimal{7, "r", std::nullopt, std::nullopt, "https://github.com/o", "w"};
    // Absent optionals are left out, not written as null, and an ephemeral value of false is not
    // written either.
    EXPECT_EQ(minimal.encode(), R"({"agentId":7,"agentName":"r","gitHubUrl":"https://github.com/o","workFolder":"w"})");
    EXPECT_EQ(RunnerConfig::parse(bytes(minimal.encode())), minimal);
}

TEST(RunnerConfig, RepoSlugFollowsTheURL)
{
    EXPECT_EQ(fullConfig().repoSlug(), RepoSlug::make("octo-org", "build-tools"));
    RunnerConfig organisation = fullConfig();
    // One path segment gives an owner but no repository, so the result is empty.
    organisation.gitHubURL = "https://github.com/octo-org";
    EXPECT_EQ(organisation.repoSlug(), std::nullopt);
}

} // namespace
} // namespace corvane
