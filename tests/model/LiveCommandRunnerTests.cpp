/*
 * Runs LiveCommandRunner against real child processes, mostly a small helper program whose first
 * argument picks what it does. The fixture's run() serves an event loop until the task ends, and
 * runError() turns an expected failure into a value. Qt's log messages are captured for each test,
 * so tests can check what was logged and that arguments and environment values stay out of it.
 * Children report their pid, through standard output or a file, so that tests can check they are
 * gone.
 */
#include "services/LiveCommandRunner.h"
#include "TableCases.h"

#include "commands/RunnerControl.h"

#include "AsyncTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::awaitTask;

// The helper's path is set by the build.
const std::filesystem::path child = CORVANE_TEST_CHILD;

struct LogLine {
    std::string category;
    std::string message;
};

// Global because a Qt message handler is a plain function pointer and cannot carry state; SetUp
// empties it for each test.
std::vector<LogLine> capturedLog;

void captureLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    capturedLog.push_back({context.category ? context.category : "", message.toStdString()});
}

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// NUL-separated fields, as the child prints its arguments and environment.
std::vector<std::string> fields(const std::vector<std::uint8_t>& bytes)
{
    // A field is kept once its NUL arrives, so text after the last NUL is dropped. The bytes "a",
    // NUL, NUL, "b" give "a" and an empty field.
    std::vector<std::string> out;
    std::string current;
    for (auto byte : bytes) {
        if (byte == 0)
            out.push_back(std::exchange(current, {}));
        else
            current += char(byte);
    }
    return out;
}

// A set, so that comparisons do not depend on the order of the variables.
std::set<std::string> ownEnvironment()
{
    std::set<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.insert(*entry);
    return entries;
}

// The timeout is in seconds.
CommandSpec childSpec(std::vector<std::string> arguments, double timeout = 60)
{
    return CommandSpec{child, std::move(arguments), {}, std::nullopt, timeout};
}

// Signal 0 checks for the process without disturbing it. An ended child that has not been reaped
// still counts as existing, so false means both ended and reaped. A refusal such as EPERM also
// means that the process is there.
bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

class LiveCommandRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        capturedLog.clear();
        // qInstallMessageHandler returns the handler it replaces, which TearDown puts back so that
        // later tests log as before.
        previousHandler_ = qInstallMessageHandler(captureLog);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler_); }

    CommandResult run(CommandSpec spec) { return awaitTask(runner_.run(std::move(spec))); }

    // Other exception types pass through and fail the test. The throw at the end is reached when
    // the run succeeds, so an unexpected success cannot go unnoticed.
    CommandRunnerError runError(CommandSpec spec)
    {
        try {
            run(std::move(spec));
        } catch (const CommandRunnerError& error) {
            return error;
        }
        throw std::logic_error("the run did not fail");
    }

    LiveCommandRunner runner_;
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(LiveCommandRunnerTest, CapturesFiftyMegabytesFromBothStreams)
{
    // Both sizes are far beyond what a pipe holds, so the runner must drain the two streams side
    // by side while the child runs.
    constexpr std::size_t outBytes = 50'000'000, errBytes = 5'000'000;
    const auto result = run(childSpec({"flood", std::to_string(outBytes), std::to_string(errBytes)}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.timedOut);
    ASSERT_EQ(result.stdout.size(), outBytes);
    ASSERT_EQ(result.stderr.size(), errBytes);
    // The pattern's period of 251 does not divide the child's chunk of 65536 bytes, which leaves a
    // remainder of 25. Losing a whole chunk therefore shifts the values and is caught.
    for (const auto* stream : {&result.stdout, &result.stderr})
        for (std::size_t i = 0; i < stream->size(); ++i)
            if ((*stream)[i] != std::uint8_t(i % 251))
                FAIL() << "byte " << i << " differs";
}

struct OutputLimitCase {
    const char* name;
    std::size_t outBytes;
    std::size_t errBytes;
    bool tooLarge;
};

void PrintTo(const OutputLimitCase& limitCase, std::ostream* out)
{
    *out << limitCase.name;
}

class LiveCommandRunnerOutputLimit : public LiveCommandRunnerTest, public ::testing::WithParamInterface<OutputLimitCase> {};

TEST_P(LiveCommandRunnerOutputLimit, EndsAChildPrintingPastItAndFails)
{
    // 1048576 bytes, counted for each stream separately: the first case below prints that much on
    // both and still succeeds.
    constexpr std::size_t limit = 1 << 20;
    LiveCommandRunner runner(LiveCommandRunner::defaultTerminationGracePeriod, limit);
    QTemporaryDir folder;
    const std::string pidFile = folder.filePath("pid").toStdString();
    const auto spec = childSpec({"flood-with-pid", pidFile, std::to_string(GetParam().outBytes), std::to_string(GetParam().errBytes)});
    // Stays empty when the run throws, which is how the check below tells failure from success.
    std::optional<CommandResult> result;
    try {
        result = awaitTask(runner.run(spec));
    } catch (const CommandRunnerError& error) {
        EXPECT_EQ(error, CommandRunnerError::outputTooLarge());
    }
    EXPECT_EQ(!result, GetParam().tooLarge);
    if (result) {
        EXPECT_EQ(result->stdout.size(), GetParam().outBytes);
        EXPECT_EQ(result->stderr.size(), GetParam().errBytes);
    }
    // A failed run returns no output, so the pid comes from a file. If that were empty, toInt()
    // would give 0, and kill(0, 0) succeeds for the caller's own process group, so the check would
    // fail rather than pass by accident.
    QFile pid(QString::fromStdString(pidFile));
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    EXPECT_FALSE(processExists(pid.readAll().toInt())); // ended and reaped
}

// "Endless" is far more than a child could write before it is ended.
constexpr std::size_t endless = std::size_t(1) << 40;

// The cases sit on both sides of the boundary: 1048576 bytes pass and 1048577 fail, on either
// stream. In the third case standard output stays small, so standard error alone must trigger the
// failure.
INSTANTIATE_TEST_SUITE_P(All, LiveCommandRunnerOutputLimit,
                         ::testing::Values(OutputLimitCase{"bothStreamsAtTheLimit", 1 << 20, 1 << 20, false},
                                           OutputLimitCase{"standardOutputPastIt", (1 << 20) + 1, 0, true},
                                           OutputLimitCase{"standardErrorPastIt", 10, (1 << 20) + 1, true},
                                           OutputLimitCase{"anEndlessStream", endless, 0, true}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST_F(LiveCommandRunnerTest, ReportsExitCodeAndBothStreams)
{
    // 255 is the largest code a process can pass to its parent through exit.
    for (int code : {0, 1, 3, 255}) {
        EXPECT_EQ(run(childSpec({"exit", std::to_string(code)})),
                  (CommandResult{code, {'o', 'u', 't'}, {'e', 'r', 'r'}, false}));
    }
}

TEST_F(LiveCommandRunnerTest, PassesArgumentsVerbatimWithoutAShell)
{
    // Each of these would be split, expanded or run by a shell; the last is UTF-8 text beyond
    // ASCII.
    const std::vector<std::string> arguments = {"a b", "$HOME", "*", "'q'", "", "semi;colon", "`id`", "\xC3\xA9t\xC3\xA9"};
    std::vector<std::string> all = {"args"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(fields(run(childSpec(all)).stdout), arguments);
}

TEST_F(LiveCommandRunnerTest, TimeOutAsksTheChildToTerminate)
{
    const auto result = run(childSpec({"sleep"}, 0.3));
    EXPECT_TRUE(result.timedOut);
    // For a child ended by a signal, exitCode holds the signal's number. That alone could be
    // mistaken for an ordinary exit code, so timedOut is checked as well.
    EXPECT_EQ(result.exitCode, SIGTERM);
    // The child prints its pid before it sleeps, so this also shows that output from before the
    // timeout is kept.
    EXPECT_FALSE(processExists(std::stoi(text(result.stdout))));
}

struct GracePeriodCase {
    const char* description;
    std::chrono::milliseconds gracePeriod;
};

void PrintTo(const GracePeriodCase& graceCase, std::ostream* out)
{
    *out << graceCase.description;
}

class LiveCommandRunnerGracePeriod : public LiveCommandRunnerTest,
                                     public ::testing::WithParamInterface<GracePeriodCase> {};

TEST_P(LiveCommandRunnerGracePeriod, KillsAChildThatIgnoresTermination)
{
    LiveCommandRunner runner(GetParam().gracePeriod);
    // The child needs the one second to install its handler and print its pid. A SIGTERM arriving
    // earlier would end it at once, and the exit code would be SIGTERM instead of SIGKILL.
    const auto result = awaitTask(runner.run(childSpec({"ignore-term"}, 1)));
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, SIGKILL);
    EXPECT_EQ(text(result.stderr), "TERM\n"); // asked once, then killed
    EXPECT_FALSE(processExists(std::stoi(text(result.stdout))));
}

// Runs with a short grace period and with the default, so the runner's own constant is exercised
// too.
INSTANTIATE_TEST_SUITE_P(All, LiveCommandRunnerGracePeriod,
                         ::testing::Values(GracePeriodCase{"short", 200ms},
                                           GracePeriodCase{"the default", LiveCommandRunner::defaultTerminationGracePeriod}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST_F(LiveCommandRunnerTest, QuickChildIsNotTimedOut)
{
    const auto result = run(childSpec({"exit", "0"}, 30));
    EXPECT_FALSE(result.timedOut);
}

TEST_F(LiveCommandRunnerTest, RelativePathStartsNothingAndLogsNothing)
{
    // Even names that a search of PATH might find are refused, since the runner takes absolute
    // paths.
    for (const char* path : {"launchctl", "bin/gh", "./gh", ""}) {
        EXPECT_EQ(runError(CommandSpec{path, {}, {}, std::nullopt, 5}), CommandRunnerError::relativeExecutablePath());
    }
    EXPECT_TRUE(capturedLog.empty());
}

TEST_F(LiveCommandRunnerTest, MissingProgramLogsOneLineWithOnlyItsFileName)
{
    // Recognisable values sit in the arguments and the environment; the exact comparison of the
    // log line below shows that neither they nor the program's folder appear in it.
    const CommandSpec spec{"/nonexistent/corvane-missing-program", {"--token", "SECRET-IN-ARGS"},
                           {{"ACTIONS_RUNNER_INPUT_TOKEN", "SECRET-IN-ENV"}}, std::nullopt, 5};
    const auto error = runError(spec);
    EXPECT_EQ(error, CommandRunnerError::launchFailed());
    EXPECT_EQ(std::string(error.what()), "launchFailed");
    ASSERT_EQ(capturedLog.size(), 1u);
    EXPECT_EQ(capturedLog[0].category, "CommandRunner");
    EXPECT_EQ(capturedLog[0].message, "Failed to launch process: corvane-missing-program");
}

TEST_F(LiveCommandRunnerTest, UnstartableProgramsFailToLaunch)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string notExecutable = folder.filePath("plain-file").toStdString();
    QFile file(QString::fromStdString(notExecutable));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // Without an execute bit the file cannot be started, although its content is a valid script.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // Three reasons for a failed start: a file that is not executable, a folder in place of a
    // program, and a good program with a missing working directory.
    const std::vector<CommandSpec> specs = {
        {notExecutable, {}, {}, std::nullopt, 5},
        {folder.path().toStdString(), {}, {}, std::nullopt, 5},
        {child, {"exit", "0"}, {}, folder.filePath("no-such-folder").toStdString(), 5},
    };
    for (const auto& spec : specs)
        EXPECT_EQ(runError(spec), CommandRunnerError::launchFailed()) << spec.executableURL;
    // One log line for each failed start.
    EXPECT_EQ(capturedLog.size(), specs.size());
}

TEST_F(LiveCommandRunnerTest, EmptyEnvironmentInheritsTheApplicationsUnchanged)
{
    // Changes this process's own environment, which ownEnvironment() reads as well. It stays set
    // for later tests in the same process.
    qputenv("CORVANE_TEST_INHERITED", "parent");
    const auto printed = fields(run(childSpec({"env"})).stdout);
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()), ownEnvironment());
}

TEST_F(LiveCommandRunnerTest, SpecEnvironmentIsMergedOverTheApplicationsAndWins)
{
    qputenv("CORVANE_TEST_INHERITED", "parent");
    auto spec = childSpec({"env"});
    // The second value holds an equals sign and a space, which must arrive unchanged.
    spec.environment = {{"CORVANE_TEST_INHERITED", "child"}, {"CORVANE_TEST_ADDED", "a=b c"}};
    const auto printed = fields(run(spec).stdout);

    auto expected = ownEnvironment();
    // The old entry must be gone, not merely joined by the new one: a child given both would print
    // an extra line and the sets would differ.
    expected.erase("CORVANE_TEST_INHERITED=parent");
    expected.insert("CORVANE_TEST_INHERITED=child");
    expected.insert("CORVANE_TEST_ADDED=a=b c");
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()), expected);
}

TEST_F(LiveCommandRunnerTest, WorkingDirectoryIsTheSpecsOrTheApplicationsOwn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spec = childSpec({"cwd"});
    EXPECT_EQ(text(run(spec).stdout), std::filesystem::current_path().string());
    spec.workingDirectory = folder.path().toStdString();
    // The child reports its folder with symbolic links resolved, so the expected path is resolved
    // too; a temporary folder may lie behind a link.
    EXPECT_EQ(text(run(spec).stdout), std::filesystem::canonical(folder.path().toStdString()).string());
}

TEST_F(LiveCommandRunnerTest, StandardInputReadsAsEmpty)
{
    // The child counts bytes until end of file, so "0" means it met the end at once. An input left
    // open would keep it waiting until the timeout.
    EXPECT_EQ(text(run(childSpec({"stdin"})).stdout), "0");
}

// The child waits for a file that only a timer on this thread creates: the run completes only if
// the caller's thread keeps serving its event loop while it waits.
TEST_F(LiveCommandRunnerTest, WaitingDoesNotBlockTheCallersThread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString signalFile = folder.filePath("go");
    QTimer::singleShot(50ms, [signalFile] { QFile(signalFile).open(QIODevice::WriteOnly); });
    // The file's appearance ends the child's polling; without it the child would loop until the
    // runner's timeout.
    const auto result = run(childSpec({"await-file", signalFile.toStdString()}, 60));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(text(result.stdout), "seen");
}

TEST_F(LiveCommandRunnerTest, RunsInFlightTogetherShareNothing)
{
    // The runner comes in as a parameter, which the coroutine keeps in its own frame; a capture
    // would live in the lambda object instead. Both runs start before either is awaited, and the
    // second is awaited first, so neither result may depend on the order of collection.
    auto both = [](LiveCommandRunner* runner) -> QCoro::Task<std::pair<CommandResult, CommandResult>> {
        auto first = runner->run(childSpec({"args", "first"}));
        auto second = runner->run(childSpec({"exit", "7"}));
        auto secondResult = co_await std::move(second);
        auto firstResult = co_await std::move(first);
        co_return std::pair{std::move(firstResult), std::move(secondResult)};
    };
    const auto [first, second] = awaitTask(both(&runner_));
    EXPECT_EQ(fields(first.stdout), std::vector<std::string>{"first"});
    EXPECT_EQ(second.exitCode, 7);
}

TEST_F(LiveCommandRunnerTest, ARunOutlivesItsRunner)
{
    auto runner = std::make_unique<LiveCommandRunner>();
    auto pending = runner->run(childSpec({"exit", "5"}));
    // The runner is destroyed while its run is pending, so the task must not rely on the runner
    // object to finish.
    runner.reset();
    EXPECT_EQ(awaitTask(std::move(pending)).exitCode, 5);
}

// A plan that carries a token, run for real: the script sees it in its environment only, and
// nothing is logged.
TEST_F(LiveCommandRunnerTest, APlansTokenReachesOnlyTheChildsEnvironment)
{
    constexpr const char* token = "AAQ7TOKEN5X";
    QTemporaryDir folder(QDir::current().filePath("runner-XXXXXX")); // the build tree: /tmp may be noexec
    ASSERT_TRUE(folder.isValid());
    QFile script(folder.filePath("config.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Prints the arguments, then the marker ENV, then the environment, all NUL-terminated, so that
    // fields() can split the whole output in one go.
    script.write("#!/bin/sh\nprintf '%s\\0' \"$@\"\nprintf 'ENV\\0'\nenv -0\n");
    // Closed before the run: this writes out buffered text, and Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const std::filesystem::path root = folder.path().toStdString();
    const auto plan = RunnerControl::reinstateConfigureCommand(
        ReinstateConfig{root, *RepoSlug::make("octo-org", "build-tools"), "mac-mini", {"gpu"}, "_work"}, token);

    const auto printed = fields(run(CommandSpec::fromPlan(plan)).stdout);
    // Everything before the first ENV field is an argument and everything after it is environment.
    const auto separator = std::find(printed.begin(), printed.end(), "ENV");
    ASSERT_NE(separator, printed.end());
    EXPECT_EQ(std::vector<std::string>(printed.begin(), separator), plan.arguments);
    EXPECT_NE(std::find(separator, printed.end(), std::string("ACTIONS_RUNNER_INPUT_TOKEN=") + token), printed.end());
    // Searches inside each argument, so a token embedded in a longer one is found too. The
    // comparison with the plan's arguments above would not show that, since the plan itself could
    // hold it.
    for (auto argument = printed.begin(); argument != separator; ++argument)
        EXPECT_EQ(argument->find(token), std::string::npos);
    EXPECT_TRUE(capturedLog.empty());
}

} // namespace
} // namespace corvane
