/*
 * Checks how LaunchdStatus::parse reads the output of launchctl print and how isCrashLooping
 * judges the values. The parser cases run from a full dump to single malformed lines: a number
 * that can't be read is expected to stay empty, and a missing state to be "unknown". The crash
 * loop tests skip the parser and fill the struct directly. Both depend on the member order state,
 * pid, last exit status, runs.
 */
#include "commands/LaunchdStatus.h"

#include <gtest/gtest.h>

namespace corvane {

// A template because pid and exit status have 32 bits and runs has 64.
template <class T>
static std::string text(const std::optional<T>& value)
{
    return value ? std::to_string(*value) : "none";
}

// Found by argument lookup, so it lives beside the type.
inline void PrintTo(const LaunchdStatus& status, std::ostream* out)
{
    *out << "{" << status.state << ", pid " << text(status.pid) << ", last exit " << text(status.lastExitStatus)
         << ", runs " << text(status.runs) << "}";
}

namespace {

struct ParseCase {
    const char* name;
    std::string output;
    LaunchdStatus expected;
};

// Prints the name alone, as the output under test holds raw tabs and line breaks.
void PrintTo(const ParseCase& row, std::ostream* out)
{
    *out << row.name;
}

class LaunchdStatusParse : public ::testing::TestWithParam<ParseCase> {};

// Compares the whole struct, so a line that wrongly fills another field fails the case too.
TEST_P(LaunchdStatusParse, ReadsTheFourValues)
{
    EXPECT_EQ(LaunchdStatus::parse(GetParam().output), GetParam().expected);
}

constexpr std::optional<std::int32_t> none32 = std::nullopt;
constexpr std::optional<std::int64_t> none64 = std::nullopt;

// A line that can't be read leaves an earlier value alone: pid = 1, 2 and x in turn give 2.
// Numbers must fill the rest of the line and fit their type, so 2147483648 gives no pid instead of
// wrapping round. One sign is accepted, two are not. A no-break space is not trimmed, so it spoils
// the key before it or the number after it. In new rows with byte escapes, the character after an
// escape must not be a hex digit, or the compiler takes it into the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchdStatusParse,
    ::testing::Values(
        ParseCase{"Empty", "", {"unknown", none32, none32, none64}},
        ParseCase{"TypicalDump",
                  "gui/501/actions.runner.octo.build = {\n\tactive count = 1\n\tpath = /Users/me/Library/LaunchAgents/x.plist\n"
                  "\tstate = running\n\n\tprogram = /Users/me/r/runsvc.sh\n\truns = 1\n\tpid = 4242\n"
                  "\tlast exit code = 0\n}\n",
                  {"running", 4242, 0, 1}},
        ParseCase{"NegativeExitStatus", "last exit code = -9\nruns = 3", {"unknown", none32, -9, 3}},
        ParseCase{"NeverExited", "last exit code = (never exited)\n", {"unknown", none32, none32, none64}},
        ParseCase{"NumberWithDescription", "last exit code = 78: Function not implemented", {"unknown", none32, none32, none64}},
        ParseCase{"EmptyPid", "pid =\npid = \n", {"unknown", none32, none32, none64}},
        ParseCase{"PidWithLetters", "pid = 12abc", {"unknown", none32, none32, none64}},
        ParseCase{"PlusSign", "pid = +17", {"unknown", 17, none32, none64}},
        ParseCase{"SignsOnly", "pid = +\npid = -\npid = +-3\npid = --3", {"unknown", none32, none32, none64}},
        ParseCase{"PidOutOf32Bits", "pid = 2147483648\nlast exit code = -2147483649", {"unknown", none32, none32, none64}},
        ParseCase{"Extremes32And64",
                  "pid = 2147483647\nlast exit code = -2147483648\nruns = 9223372036854775807",
                  {"unknown", 2147483647, -2147483648, 9223372036854775807}},
        ParseCase{"RunsOutOf64Bits", "runs = 9223372036854775808", {"unknown", none32, none32, none64}},
        ParseCase{"IndentedWithTab", "\tstate = waiting", {"waiting", none32, none32, none64}},
        ParseCase{"TrailingBlanksTrimmed", "  state = spawn scheduled \t", {"spawn scheduled", none32, none32, none64}},
        // Trimming takes the blank after "=", so the prefix no longer matches.
        ParseCase{"NothingAfterState", "state = ", {"unknown", none32, none32, none64}},
        ParseCase{"WrongCaseOrSpacing", "State = running\nstate=running\nstate  = x\npid=5", {"unknown", none32, none32, none64}},
        ParseCase{"LastLineWins", "state = running\npid = 1\npid = 2\npid = x\nstate = exited", {"exited", 2, none32, none64}},
        ParseCase{"CRLFLines", "state = running\r\npid = 7\r\nruns = 2\r\n", {"running", 7, none32, 2}},
        ParseCase{"OtherLineBreaks", "state = a\vpid = 1\fruns = 2\x0Dlast exit code = 3", {"a", 1, 3, 2}},
        ParseCase{"UnicodeLineBreaks", "state = a\xC2\x85pid = 1\xE2\x80\xA8runs = 2\xE2\x80\xA9last exit code = 3", {"a", 1, 3, 2}},
        ParseCase{"OtherBlanksNotTrimmed", "\xC2\xA0state = running\npid = 5\xC2\xA0", {"unknown", none32, none32, none64}},
        ParseCase{"NonAsciiStateKept", "state = caf\xC3\xA9", {"caf\xC3\xA9", none32, none32, none64}}),
    [](const ::testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

// Both conditions are needed: at least two runs and a last exit other than 0, where a negative
// status such as -9 counts as failed. If either value is unknown the answer is no.
TEST(LaunchdStatus, CrashLoopingNeedsTwoRunsAndAFailedLastExit)
{
    struct Row { std::optional<std::int64_t> runs; std::optional<std::int32_t> lastExit; bool expected; };
    for (const Row& row : std::initializer_list<Row>{
             {5, 1, true},
             {2, 1, true},
             {2, -9, true},
             {1, 1, false},
             {0, 1, false},
             {5, 0, false},
             {5, std::nullopt, false},
             {std::nullopt, 1, false},
             {std::nullopt, std::nullopt, false},
         }) {
        LaunchdStatus status{"running", 1, row.lastExit, row.runs};
        // The -1 only stands for a missing value in the failure message; the check itself gets the
        // empty optional.
        EXPECT_EQ(status.isCrashLooping(), row.expected)
            << row.runs.value_or(-1) << " runs, last exit " << row.lastExit.value_or(-1);
    }
}

TEST(LaunchdStatus, StateAndPidTakeNoPartInCrashLooping)
{
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_TRUE((LaunchdStatus{"unknown", std::nullopt, 1, 5}.isCrashLooping()));
    EXPECT_FALSE((LaunchdStatus{"spawn scheduled", 7, 0, 5}.isCrashLooping()));
}

} // namespace
} // namespace corvane
