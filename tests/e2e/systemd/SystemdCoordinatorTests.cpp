// The coordinator over the live services on a Linux machine whose runners are systemd units,
// against the real systemd booted privately: discovery and states, service actions, a clean,
// removal, reinstate, and an unprivileged user refused with the command to run by hand.

#include "AsyncTest.h"
#include "SnapshotByName.h"
#include "SystemdMachine.h"
#include "layout/CleanupSection.h"
#include "model/CoordinatorCaches.h"
#include "model/LiveCollaborators.h"
#include "model/PopoverViewModel.h"
#include "platform/PlatformPaths.h"
#include "shell/AppCollaborators.h"
#include "state/RunnerFormatting.h"

#include <QCoro/QCoroTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::e2e;

namespace {

using Banner = PopoverViewModel::ResultBanner;
using Action = PopoverViewModel::ServiceAction;

// Gives a task without a result a value to return, so that awaitTask has something to hand back.
// The task is taken by value and lives in this coroutine's frame until it has finished.
QCoro::Task<bool> completion(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The coordinator as the application builds it on this machine, from the platform paths, inside
// the private systemd's namespaces.
class CoordinatorInside {
public:
    CoordinatorInside()
    {
        const PlatformPaths platform;
        EXPECT_EQ(platform.serviceManager(), ServiceManagerKind::systemd);
        CoordinatorCollaborators c = liveCollaborators(livePlaces(platform));
        c.platformTexts = platform.platformTexts();
        // The clock runs ahead of the real one by offset_. It captures this, so the object must
        // stay where it was built.
        c.nowProvider = [this] { return std::chrono::system_clock::now() + offset_; };
        viewModel_ = std::make_unique<PopoverViewModel>(std::move(c));
    }

    PopoverViewModel& vm() { return *viewModel_; }
    const RunnerSnapshot& snapshot(const std::string& name) const { return corvane::testing::snapshotNamed(viewModel_->runners(), name); }
    void run(QCoro::Task<> task) { corvane::testing::awaitTask(completion(std::move(task))); }

    // Full refreshes, each past the throttle, until `done` holds; false when it never did.
    bool refreshUntil(const std::function<bool()>& done)
    {
        // The deadline runs on the real steady clock, not on the shifted one, so moving the
        // coordinator's time forward does not use up the patience.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            // Each round moves the coordinator's clock by 15 seconds while only about a quarter of
            // a second is waited: four rounds pass for a minute there.
            offset_ += std::chrono::seconds(15);
            run(viewModel_->fullRefresh());
            if (done())
                return true;
            // Checked after the condition, so at least one refresh is made and judged, and a
            // success in the last round still counts.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The pause is awaited on a timer instead of blocking the thread, so that events can
            // be handled meanwhile.
            run(QCoro::sleepFor(std::chrono::milliseconds(250)));
        }
    }

    // One line per runner, added to failure messages to show what the coordinator had seen when a
    // wait ran out.
    std::string describe() const
    {
        std::string text;
        for (const RunnerSnapshot& r : viewModel_->runners())
            text += r.name + ": " + (r.localState.isBusy() ? "busy" : r.localState.isIdle() ? "idle" : "offline")
                + " unit=" + r.launchAgentLabel.value_or("-") + (r.issue ? " issue" : "")
                + (r.crashLooping ? " crash-looping" : "") + "\n";
        return text;
    }

private:
    // Declared before the view model and so destroyed after it, because the view model's clock
    // reads this value.
    std::chrono::seconds offset_{0};
    std::unique_ptr<PopoverViewModel> viewModel_;
};

// Asks systemd directly, so a test can hold the coordinator's claims against the real state. The
// value comes with its line break, which the callers include in what they compare. A failed call
// returns a text that no expected value equals.
std::string unitProperty(const std::string& unit, const std::string& property)
{
    // Read through a pipe: runTool's output files are named by pid, and pids repeat in the
    // namespaces of tests running side by side.
    QProcess show;
    show.start(QStringLiteral("/usr/bin/systemctl"),
               {QStringLiteral("show"), QStringLiteral("-p"), QString::fromStdString(property), QStringLiteral("--value"),
                QString::fromStdString(unit)});
    if (!show.waitForFinished(60000) || show.exitCode() != 0)
        return "(systemctl failed: " + show.readAllStandardError().toStdString() + ")";
    return show.readAllStandardOutput().toStdString();
}

// Used ahead of snapshot() in the wait conditions, because early refreshes may not have found the
// runner yet.
bool hasName(const std::vector<RunnerSnapshot>& runners, const std::string& name)
{
    return std::any_of(runners.begin(), runners.end(), [&](const RunnerSnapshot& r) { return r.name == name; });
}

// The outer half of every test: boots the scenario and runs the same test again inside.
void runInside(std::optional<sim::PrivateSystemd::User> user = std::nullopt)
{
    // Without a user the inner run is root's. Its output and the end of the machine's console go
    // into the failure message, as the inner test's own failures are seen nowhere else.
    SystemdMachine machine("systemd");
    ToolRun inner = machine.runCurrentTestInside(user);
    EXPECT_EQ(inner.exitCode, 0) << inner.out << inner.err << machine.systemd().consoleTail();
}

} // namespace

TEST(SystemdCoordinator, FindsEveryRunnerWithItsUnitAndState)
{
    // The inner half, taken when the test already runs within the machine. It returns before the
    // skip and the boot below, which belong to the outer half.
    if (auto machine = insideSystemdMachine()) {
        CoordinatorInside m;
        ASSERT_TRUE(m.refreshUntil([&] {
            // The count is tested first, so the runners are looked up by name only once all seven
            // have been found.
            return m.vm().runners().size() == 7 && m.snapshot("sd-busy").localState.isBusy()
                && m.snapshot("sd-idle").localState.isIdle();
        })) << m.describe();
        // On this platform launchAgentLabel holds the name of the systemd unit.
        for (const char* name : {"sd-busy", "sd-idle", "sd-stopped", "sd-failing", "sd-user", "sd-other", "sd-dropped"})
            EXPECT_EQ(m.snapshot(name).launchAgentLabel, machine->serviceLabel(name)) << name;
        EXPECT_EQ(m.snapshot("sd-user").service->scope, ServiceScope::userUnit);
        EXPECT_EQ(m.snapshot("sd-idle").service->scope, ServiceScope::systemUnit);
        // This test runs as root, while the unit of sd-other runs as nobody. The last coordinator
        // test runs as nobody and expects no issue for the same runner.
        EXPECT_EQ(m.snapshot("sd-other").issue, DiscoveryIssue::notManageable);
        EXPECT_EQ(m.snapshot("sd-stopped").issue, std::nullopt);
        EXPECT_FALSE(m.snapshot("sd-stopped").localState.isIdle());
        EXPECT_FALSE(m.snapshot("sd-failing").localState.isIdle());
        EXPECT_FALSE(m.snapshot("sd-idle").startedByHand) << "the listener descends from the unit's main process";
        EXPECT_FALSE(m.snapshot("sd-busy").startedByHand);
        // The status pass read systemd's main pid of the running units.
        const auto status = m.vm().caches().launchdStatus.find(m.snapshot("sd-idle").id);
        ASSERT_NE(status, m.vm().caches().launchdStatus.end());
        // A status without a pid counts as 0, which is also what systemd reports for a unit
        // without a main process. The line break matches the one in systemctl's output.
        EXPECT_EQ(std::to_string(status->second.pid.value_or(0)) + "\n", unitProperty(machine->serviceLabel("sd-idle"), "MainPID"));
        // Registration is known only after a GitHub pass, so it is awaited apart from the local
        // states.
        EXPECT_TRUE(m.refreshUntil([&] { return m.vm().unregisteredRunners().size() == 1; })) << m.describe();
        return;
    }
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    runInside();
}

TEST(SystemdCoordinator, StartsStopsAndRestartsAUnitAsSystemdSeesIt)
{
    if (auto machine = insideSystemdMachine()) {
        CoordinatorInside m;
        ASSERT_TRUE(m.refreshUntil([&] { return hasName(m.vm().runners(), "sd-idle") && m.snapshot("sd-idle").localState.isIdle(); }))
            << m.describe();
        const std::string unit = machine->serviceLabel("sd-idle");

        m.run(m.vm().performServiceAction(m.snapshot("sd-idle"), Action::stop));
        // The flag is false for a success; the refused stop in a later test expects true.
        EXPECT_EQ(m.vm().resultBanner(), (Banner{"sd-idle: stop completed.", false}));
        EXPECT_EQ(unitProperty(unit, "ActiveState"), "inactive\n");

        m.run(m.vm().performServiceAction(m.snapshot("sd-idle"), Action::start));
        EXPECT_EQ(m.vm().resultBanner(), (Banner{"sd-idle: start completed.", false}));
        EXPECT_EQ(unitProperty(unit, "ActiveState"), "active\n");
        // Restarted once it has come up: runsvc.sh loses a TERM that comes before it knows its
        // host's pid, and the stop then waits out the unit's TimeoutStopSec.
        ASSERT_TRUE(m.refreshUntil([&] { return m.snapshot("sd-idle").localState.isIdle(); })) << m.describe();
        // Noted before the restart, because a unit that was never touched would be active
        // afterwards too. Only a changed main pid proves that it was stopped and started.
        const std::string pid = unitProperty(unit, "MainPID");

        m.run(m.vm().performServiceAction(m.snapshot("sd-idle"), Action::restart));
        EXPECT_EQ(m.vm().resultBanner(), (Banner{"sd-idle: restart completed.", false}));
        EXPECT_EQ(unitProperty(unit, "ActiveState"), "active\n");
        EXPECT_NE(unitProperty(unit, "MainPID"), pid);
        return;
    }
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    runInside();
}

TEST(SystemdCoordinator, ACleanStopsTheRunningUnitFreesWhatItPromisedAndStartsItAgain)
{
    if (auto machine = insideSystemdMachine()) {
        CoordinatorInside m;
        // Disk usage is awaited as well, since the promised size is read from it and it may be
        // measured later than the state is found.
        ASSERT_TRUE(m.refreshUntil([&] {
            return hasName(m.vm().runners(), "sd-idle") && m.snapshot("sd-idle").localState.isIdle()
                && m.snapshot("sd-idle").diskUsage;
        })) << m.describe();
        // A copy, not a reference into the coordinator's list: the size promised must be the one
        // from before the clean, which may refresh that list.
        const RunnerSnapshot runner = m.snapshot("sd-idle");
        const std::int64_t promised = runner.diskUsage->workCleanableBytes();
        const std::string unit = machine->serviceLabel("sd-idle");
        const std::string pidBefore = unitProperty(unit, "MainPID");

        m.run(m.vm().clean({runner}, {CleanupSection::checkouts, CleanupSection::toolCache, CleanupSection::actionsAndTemp}));

        // The banner must name the very amount that was promised beforehand, formatted the same
        // way.
        EXPECT_EQ(m.vm().resultBanner(), (Banner{"Freed " + RunnerFormatting::formatSize(promised) + ".", false}));
        EXPECT_EQ(unitProperty(unit, "ActiveState"), "active\n");
        EXPECT_NE(unitProperty(unit, "MainPID"), pidBefore) << "the clean stopped the unit and started it again";
        // The tool cache is emptied but its folder stays. fs::is_empty would throw if the folder
        // itself had been deleted.
        EXPECT_TRUE(fs::is_empty(runner.rootURL / "_work" / "_tool"));
        return;
    }
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    runInside();
}

TEST(SystemdCoordinator, RemovingTheDroppedRunnerUninstallsItsUnitAndTrashesItsFolder)
{
    if (auto machine = insideSystemdMachine()) {
        CoordinatorInside m;
        ASSERT_TRUE(m.refreshUntil([&] { return m.vm().unregisteredRunners().size() == 1; })) << m.describe();
        // Copied because the runner leaves the list once it is removed, while the checks below
        // still need its label, size and folder.
        const RunnerSnapshot runner = m.snapshot("sd-dropped");
        const fs::path unitFile = machine->paths().systemdUnits() / *runner.launchAgentLabel;
        // The file must exist first, or its absence after the removal would prove nothing.
        ASSERT_TRUE(fs::exists(unitFile));

        m.run(m.vm().remove(runner));

        // Falls back to 0 bytes when the runner's disk usage was not measured.
        const std::string size = RunnerFormatting::formatSize(runner.diskUsage ? runner.diskUsage->totalBytes() : 0);
        EXPECT_EQ(m.vm().resultBanner(), (Banner{"Moved sd-dropped to the Trash (" + size + "). Empty the Trash to free space.", false}));
        EXPECT_FALSE(fs::exists(unitFile));
        EXPECT_FALSE(fs::exists(runner.rootURL));
        // The desktop Trash keeps trashed folders under Trash/files in the user's data folder.
        // Finding .runner there shows that the folder was moved whole and not deleted.
        EXPECT_TRUE(fs::exists(machine->paths().dataHome() / "Trash" / "files" / "sd-dropped" / ".runner"));
        // Uninstalling the service deletes .service, so its absence in the Trash shows that the
        // uninstall came before the move.
        EXPECT_FALSE(fs::exists(machine->paths().dataHome() / "Trash" / "files" / "sd-dropped" / ".service"));
        EXPECT_EQ(unitProperty(*runner.launchAgentLabel, "LoadState"), "not-found\n");
        return;
    }
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    runInside();
}

TEST(SystemdCoordinator, ReinstatingTheDroppedRunnerRegistersItAgainAndStartsItsUnit)
{
    if (auto machine = insideSystemdMachine()) {
        // The runners of this machine run as root, which their config.sh allows only so.
        ::setenv("RUNNER_ALLOW_RUNASROOT", "1", 1);
        // Built after the variable is set, so that every config.sh started from here inherits it.
        CoordinatorInside m;
        ASSERT_TRUE(m.refreshUntil([&] { return m.vm().unregisteredRunners().size() == 1; })) << m.describe();
        const RunnerSnapshot runner = m.snapshot("sd-dropped");
        m.vm().beginReinstate(runner);
        // The proposed labels are the default ones for a Linux runner followed by its own name.
        EXPECT_EQ(m.vm().reinstateLabelsText(), "self-hosted, Linux, X64, sd-dropped");

        m.run(m.vm().reinstate(runner));

        EXPECT_EQ(m.vm().resultBanner(), (Banner{"Reinstated sd-dropped on octo-org/build-tools.", false}));
        EXPECT_EQ(unitProperty(*runner.launchAgentLabel, "ActiveState"), "active\n");
        // Comparing with true also rules out the unknown state, so the wait ends only when GitHub
        // lists the runner again.
        EXPECT_TRUE(m.refreshUntil([&] { return m.snapshot("sd-dropped").isRegisteredOnGitHub == true; })) << m.describe();
        return;
    }
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    runInside();
}

TEST(SystemdCoordinator, AnUnprivilegedUserIsRefusedWithTheCommandToRunByHand)
{
    if (auto machine = insideSystemdMachine()) {
        CoordinatorInside m;
        // sd-other's unit runs as nobody: nobody's own runner, in a unit only an administrator controls.
        ASSERT_TRUE(m.refreshUntil([&] { return hasName(m.vm().runners(), "sd-other") && m.snapshot("sd-other").localState.isIdle(); }))
            << m.describe();
        // The inner test runs as nobody here, who owns this runner, so discovery raises no issue.
        // The limit shows only when an action is tried.
        EXPECT_EQ(m.snapshot("sd-other").issue, std::nullopt);
        const std::string unit = machine->serviceLabel("sd-other");

        m.run(m.vm().performServiceAction(m.snapshot("sd-other"), Action::stop));

        // The flag marks a failure, and the third field carries the exact command for the user to
        // run, apart from the message.
        EXPECT_EQ(m.vm().resultBanner(),
                  (Banner{"Failed to stop sd-other: it needs an administrator. Run this in a terminal:", true,
                          "sudo systemctl stop " + unit}));
        // The refused stop must have left the unit running.
        EXPECT_EQ(unitProperty(unit, "ActiveState"), "active\n");
        return;
    }
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    // Unlike the other coordinator tests, the inner run is started as nobody.
    runInside(nobody);
}

TEST(SystemdCorvanectl, StatusListsEveryRunnerWithItsUnitStateAndFlags)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine("systemd");
    // Kept outside the loop, so that after the last attempt the checks below judge the final
    // answer. With 60 attempts and half a second between them the wait is about 30 seconds, plus
    // the time the commands take.
    nlohmann::json status;
    // The busy runner's job starts a moment after the boot.
    for (int attempt = 0; attempt < 60; ++attempt) {
        const ToolRun run = machine.run({CORVANE_CTL_PROGRAM, "status", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        status = nlohmann::json::parse(run.out);
        // Both must hold in the same answer: the job has started and the dropped runner has been
        // missed on GitHub.
        if (status["menuBar"]["busyCount"] == 1 && status["unregisteredRunners"].size() == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::map<std::string, nlohmann::json> byName;
    for (const auto& runner : status["runners"])
        byName[runner["name"].get<std::string>()] = runner;
    // Two runners of the same name would fall together in the map and fail this count. It is
    // asserted because looking up a missing name below would only insert an empty entry.
    ASSERT_EQ(byName.size(), 7u) << status.dump(2);
    for (const auto& [name, runner] : byName)
        EXPECT_EQ(runner["launchAgentLabel"], machine.sandbox().serviceLabel(name)) << name;
    EXPECT_EQ(byName["sd-busy"]["localState"], "busy") << byName["sd-busy"].dump(2);
    EXPECT_EQ(byName["sd-idle"]["localState"], "idle");
    EXPECT_EQ(byName["sd-stopped"]["localState"], "offline");
    EXPECT_EQ(byName["sd-other"]["issue"], "notManageable");
    EXPECT_EQ(status["unregisteredRunners"].size(), 1u);
}
