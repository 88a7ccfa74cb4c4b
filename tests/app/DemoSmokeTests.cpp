// Starts the Corvane executable on the demo machine (offscreen), waits for its first full refresh
// and lets it quit through the quit path: it must exit cleanly and leave nothing of its own running.
#include "Processes.h"
#include "Sandbox.h"
#include "Scenario.h"
#include "TemporaryFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace corvane::testing {
namespace {

constexpr int exitLimitMs = 180000; // a bound for a hang on a loaded machine, not a speed goal
constexpr int demoRunnerFolders = 9;

QProcessEnvironment applicationEnvironment(const sim::Sandbox& sandbox)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : sandbox.applicationEnvironment())
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("CORVANE_QUIT_AFTER_FIRST_REFRESH", "1");
    return environment;
}

std::vector<std::filesystem::path> executablesOf(const std::vector<pid_t>& processes)
{
    std::vector<std::filesystem::path> executables;
    for (pid_t pid : processes) {
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error)
            executables.push_back(exe);
    }
    return executables;
}

// The sandbox's processes that the application started (its launchctl and gh runs).
std::vector<std::filesystem::path> applicationChildren(const sim::Sandbox& sandbox)
{
    std::vector<std::filesystem::path> children;
    for (const std::filesystem::path& exe : executablesOf(sandbox.processes()))
        if (exe.filename() == "gh" || exe.filename() == "launchctl")
            children.push_back(exe);
    return children;
}

// The listener started by hand is found only in the process table: wait until it runs.
bool handStartedListenerRuns(const sim::Sandbox& sandbox)
{
    const std::filesystem::path listener = sandbox.runnerFolder("ios-hand") / "bin" / "Runner.Listener";
    return sim::pollUntil(std::chrono::milliseconds(exitLimitMs), [&sandbox, &listener] {
        const auto running = executablesOf(sandbox.processes());
        return std::find(running.begin(), running.end(), listener) != running.end();
    });
}

TEST(DemoSmokeTests, StartsOnTheDemoRefreshesAndQuitsCleanly)
{
    TemporaryFolder folder;
    sim::Sandbox sandbox = sim::Sandbox::build(folder.path() / "demo", sim::scenarioNamed("demo"), CORVANE_SIM_PROGRAM);
    sandbox.boot();
    ASSERT_TRUE(handStartedListenerRuns(sandbox));

    QProcess corvane;
    corvane.setProcessEnvironment(applicationEnvironment(sandbox));
    corvane.setProcessChannelMode(QProcess::SeparateChannels);
    corvane.start(QStringLiteral(CORVANE_APP_PROGRAM), {});
    ASSERT_TRUE(corvane.waitForStarted(exitLimitMs));
    const bool finished = corvane.waitForFinished(exitLimitMs);
    if (!finished) {
        corvane.kill();
        corvane.waitForFinished(exitLimitMs);
    }
    const QString output = QString::fromUtf8(corvane.readAllStandardOutput());
    const QString errors = QString::fromUtf8(corvane.readAllStandardError());
    ASSERT_TRUE(finished) << errors.toStdString();
    EXPECT_EQ(corvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(corvane.exitCode(), 0) << errors.toStdString();

    // Every folder of the demo was found (listeners of other machines on this host may add more).
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^Corvane: first full refresh finished, (\\d+) runners$"),
                           QRegularExpression::MultilineOption)
            .match(output);
    ASSERT_TRUE(line.hasMatch()) << output.toStdString() << errors.toStdString();
    EXPECT_GE(line.captured(1).toInt(), demoRunnerFolders);

    EXPECT_TRUE(applicationChildren(sandbox).empty());
    sandbox.shutdown();
    EXPECT_TRUE(sandbox.processes().empty());
}

} // namespace
} // namespace corvane::testing
