/*
 * Defines the pictures to take: small builders describe single runners, machine functions combine
 * them, and `scenarios` pairs each machine with what the user does next. Set-up functions run
 * before the machine is published, so they only describe runners and GitHub errors; act functions
 * run on the open popover, where snapshots and widgets can be looked up by name. Sizes, titles and
 * CPU curves are fixed or computed without randomness, so repeated runs describe the same
 * machines.
 */
#include "ScreenshotScenarios.h"

#include "ViewTestSupport.h"
#include "views/PopoverRootView.h"
#include "views/screens/ConfirmationScreen.h"
#include "views/tooltip/RunnerTooltipAttachment.h"
#include "views/tooltip/RunnerTooltipState.h"
#include "views/widgets/Toggles.h"

#include <QAbstractButton>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace corvane::screenshots {
namespace {

using testing::RunnerSetup;
using testing::ViewTestMachine;
using State = RunnerSetup::State;
using Screen = PopoverViewModel::Screen;
using ServiceAction = PopoverViewModel::ServiceAction;

constexpr std::int64_t MB = 1'000'000;

// Takes megabytes and gives bytes. The temp share is a quarter of `actions`, divided in whole
// megabytes before scaling: 10 gives 2 MB. Kept logs and binaries are constant, so even with all
// arguments zero a runner occupies 423 MB.
DiskUsageBreakdown cache(std::int64_t checkouts, std::int64_t tool, std::int64_t actions, std::int64_t oldLogs)
{
    DiskUsageBreakdown disk;
    disk.checkoutsBytes = checkouts * MB;
    disk.toolCacheBytes = tool * MB;
    disk.actionsBytes = actions * MB;
    disk.tempBytes = actions / 4 * MB;
    disk.oldLogsBytes = oldLogs * MB;
    disk.keptLogsBytes = 3 * MB;
    disk.binariesBytes = 420 * MB;
    return disk;
}

// `cpu` holds one percentage per sample; publishing plays them back two seconds apart, so 24
// values cover 48 seconds of the clock.
RunnerSetup busy(const std::string& name, std::string title, double minutes, std::vector<double> cpu)
{
    RunnerSetup setup{name, State::busy};
    setup.jobTitle = std::move(title);
    setup.busyForSeconds = minutes * 60;
    setup.cpuPercents = std::move(cpu);
    return setup;
}

RunnerSetup idle(const std::string& name, DiskUsageBreakdown disk, State state = State::idle)
{
    RunnerSetup setup{name, state};
    setup.disk = disk;
    return setup;
}

// Differs from an idle runner on the GitHub side alone: its files and processes stay, but it is
// left out of its repository's listing.
RunnerSetup dropped(const std::string& name, DiskUsageBreakdown disk)
{
    RunnerSetup setup = idle(name, disk);
    setup.registeredOnGitHub = false;
    return setup;
}

// A job's CPU over time: a slow swell with some jitter, never below zero; each `phase` gives
// another job's own shape.
std::vector<double> wave(double base, double swing, int count, int phase = 0)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        // The shift of seven steps per phase starts each job at another point of the curve; phase
        // 2 begins at t = 14.
        const int t = i + phase * 7;
        const double swell = std::sin(t * (0.45 + phase * 0.08)) * 0.6 + std::sin(t * 1.3 + 1 + phase) * 0.25;
        // 37 and 13 share no factor, so the remainder visits 0 to 12 once in every 13 steps: it
        // looks irregular but repeats exactly on each run.
        const double jitter = ((t * 37) % 13) / 13.0 - 0.5;
        // In wave(80, 60, 24) the first value has t = 0: the swell is sin(1) * 0.25, about 0.21,
        // the jitter adds -0.15, and the result is about 83.6 percent. The clamp matters where the
        // swing exceeds the base, as with 30 and 40, which could otherwise dip to about -10.
        values.push_back(std::max(0.0, base + swing * (swell + jitter * 0.3)));
    }
    return values;
}

void busyMachine(ViewTestMachine& m)
{
    m.add(busy("mac-mini-builder-01", "CI / build-and-test (macos-14, release)", 12, wave(80, 60, 24)));
    m.add(busy("m2-ultra-ios-signing", "Release / notarize", 47, wave(30, 40, 24, 1)));
    RunnerSetup heavy = busy("xcode-16-beta", "Nightly / UI tests", 131, wave(160, 180, 24, 2));
    heavy.repo = "octo/mobile";
    heavy.jobMemoryBytes = 6'400'000'000;
    m.add(heavy);
    m.add(idle("linux-arm64", cache(50, 20, 10, 0)));
}

// Act functions look up studio-runner-a and old-intel-runner here by name, so renaming either
// makes the snapshot lookup throw.
void reclaimMachine(ViewTestMachine& m)
{
    m.add(busy("mac-mini-builder-01", "CI / build-and-test (macos-14)", 8, wave(60, 50, 24)));
    m.add(idle("studio-runner-a", cache(6200, 2300, 900, 800)));
    m.add(idle("studio-runner-b", cache(3100, 1200, 300, 150), State::offline));
    m.add(idle("mini-ci-02", cache(1400, 600, 200, 90)));
    m.add(dropped("old-intel-runner", cache(2100, 400, 120, 300)));
    m.add(idle("tiny-docs-runner", cache(40, 0, 10, 5)));
}

void allStatusesMachine(ViewTestMachine& m)
{
    m.add(busy("mac-mini-builder-01", "CI / build", 23, wave(60, 40, 12)));
    m.add(idle("studio-runner-a", cache(6200, 2300, 900, 800)));
    m.add(idle("studio-runner-b", cache(3100, 1200, 300, 150), State::offline));
    m.add(idle("hand-started-debug-runner", cache(400, 100, 50, 10), State::byHand));
    m.add(dropped("old-intel-runner", cache(2100, 400, 120, 300)));
    RunnerSetup looping = idle("flaky-runner", cache(900, 300, 100, 20));
    looping.crashLooping = true;
    m.add(looping);
    // These two skip `idle` because they set no disk use. needsAccess still leaves the runner a
    // config, while notConfigured gives it none.
    RunnerSetup locked{"locked-runner", State::offline};
    locked.issue = DiscoveryIssue::needsAccess;
    m.add(locked);
    RunnerSetup loose{"half-set-up", State::offline};
    loose.issue = DiscoveryIssue::notConfigured;
    m.add(loose);
}

// An empty option leaves that step working. A listing error is only stored at this point and
// reaches every listed repository when the machine is published.
void gitHubProblem(ViewTestMachine& m, std::optional<GitHubError> signIn, std::optional<GitHubError> listing)
{
    m.add(busy("mac-mini-builder-01", "CI / build", 4, wave(50, 30, 16)));
    m.add(idle("studio-runner-a", cache(60, 20, 10, 5)));
    if (signIn)
        m.failGitHubSignIn(*signIn);
    if (listing)
        m.failGitHubListing(*listing);
}

void open(PopoverViewModel& vm, const Screen& screen)
{
    vm.setScreen(screen);
    testing::settle();
}

// A name that matches no button is passed over, and the picture then shows the screen as it was.
void press(PopoverRootView& root, const QString& name)
{
    if (auto* button = root.findChild<QAbstractButton*>(name)) {
        QTest::mouseClick(button, Qt::LeftButton);
        testing::settle();
    }
}

const RunnerSnapshot& named(ViewTestMachine& m, const std::string& name) { return m.snapshot(name); }

// Reports the hover straight to the tooltip state, without moving a mouse, and stops at the first
// id with the prefix so that one tooltip is asked for.
void hover(PopoverRootView& root, const QString& idPrefix)
{
    for (auto* attachment : root.findChildren<RunnerTooltipAttachment*>()) {
        if (attachment->id().startsWith(idPrefix)) {
            root.tooltipState().hoverChanged(attachment->id(), true);
            testing::settle();
            return;
        }
    }
}

} // namespace

// Entries are filled by position: name, set-up, act, welcome, settleAfterAct. The name becomes
// part of the PNG file name, so two equal names would overwrite each other's picture.
std::vector<Scenario> scenarios()
{
    std::vector<Scenario> all;
    all.push_back({"empty", [](ViewTestMachine&) {}});
    all.push_back({"welcome", [](ViewTestMachine& m) { busyMachine(m); }, {}, true});
    all.push_back({"busy-jobs", busyMachine});
    all.push_back({"no-jobs", [](ViewTestMachine& m) { m.add(idle("studio-runner-a", cache(30, 10, 5, 1))); }});
    all.push_back({"github-signed-out", [](ViewTestMachine& m) { gitHubProblem(m, GitHubError::signedOut(), {}); }});
    all.push_back({"github-gh-missing", [](ViewTestMachine& m) { gitHubProblem(m, GitHubError::ghNotInstalled(), {}); }});
    all.push_back({"github-needs-admin", [](ViewTestMachine& m) { gitHubProblem(m, {}, GitHubError::needsAdmin("octo/app")); }});
    all.push_back({"github-rate-limited", [](ViewTestMachine& m) { gitHubProblem(m, {}, GitHubError::rateLimited()); }});
    all.push_back({"github-unreachable", [](ViewTestMachine& m) { gitHubProblem(m, {}, GitHubError::networkError()); }});
    all.push_back({"dropped-runners", [](ViewTestMachine& m) {
                       m.add(dropped("old-intel-runner", cache(2100, 400, 120, 300)));
                       m.add(dropped("retired-m1-runner-with-a-long-name", cache(90, 10, 5, 1)));
                       m.add(idle("studio-runner-a", cache(30, 10, 5, 1)));
                   }});
    all.push_back({"reclaim", reclaimMachine});
    all.push_back({"reclaim-placeholder", [](ViewTestMachine& m) { m.add(idle("studio-runner-a", cache(30, 10, 5, 1))); },
                   [](ViewTestMachine& m, PopoverRootView& root) {
                       // The clock moves first because the coordinator reads its time from it. The
                       // measurement is then started but not awaited, and the final `false` skips
                       // the settling afterwards, so the picture is taken before queued work runs.
                       m.clock += std::chrono::minutes(11);
                       [[maybe_unused]] QCoro::Task<> measuring = m.viewModel().measureStaleDiskUsage();
                       testing::renderNow(root);
                   },
                   false, false});
    all.push_back({"result-banner-error", reclaimMachine, [](ViewTestMachine& m, PopoverRootView&) {
                       m.viewModel().showResult("Cleaned 2 of 3 runners. mini-ci-02 did not stop in time; nothing was deleted there.", true);
                       testing::settle();
                   }});
    all.push_back({"tooltip-bar", reclaimMachine, [](ViewTestMachine&, PopoverRootView& root) { hover(root, "bar."); }});
    all.push_back({"all-runners", allStatusesMachine,
                   [](ViewTestMachine& m, PopoverRootView&) { open(m.viewModel(), Screen::allRunners()); }});
    all.push_back({"clean-one", reclaimMachine, [](ViewTestMachine& m, PopoverRootView&) {
                       open(m.viewModel(), Screen::cleanOneRunnerConfirm(named(m, "studio-runner-a")));
                   }});
    all.push_back({"clean-inactive", reclaimMachine,
                   [](ViewTestMachine& m, PopoverRootView&) { open(m.viewModel(), Screen::cleanInactiveConfirm()); }});
    all.push_back({"clean-inactive-running", reclaimMachine, [](ViewTestMachine& m, PopoverRootView& root) {
                       open(m.viewModel(), Screen::cleanInactiveConfirm());
                       // Closing the gate before the press holds the cleaning at any pause it asks
                       // for, so the picture shows it under way. The machine's destructor opens
                       // the gate again and lets it end.
                       m.sleeps->close();
                       press(root, "cleanInactive.confirm");
                   }});
    all.push_back({"service-stop-busy", busyMachine, [](ViewTestMachine& m, PopoverRootView&) {
                       open(m.viewModel(), Screen::serviceActionConfirm(named(m, "mac-mini-builder-01"), ServiceAction::stop));
                   }});
    all.push_back({"service-start", allStatusesMachine, [](ViewTestMachine& m, PopoverRootView&) {
                       open(m.viewModel(), Screen::serviceActionConfirm(named(m, "studio-runner-b"), ServiceAction::start));
                   }});
    all.push_back({"remove", reclaimMachine, [](ViewTestMachine& m, PopoverRootView&) {
                       open(m.viewModel(), Screen::removeConfirm(named(m, "old-intel-runner")));
                   }});
    all.push_back({"reinstate", reclaimMachine, [](ViewTestMachine& m, PopoverRootView&) {
                       m.viewModel().beginReinstate(named(m, "old-intel-runner"));
                       testing::settle();
                   }});
    all.push_back({"quit", busyMachine, [](ViewTestMachine& m, PopoverRootView&) { open(m.viewModel(), Screen::quitConfirm()); }});
    return all;
}

} // namespace corvane::screenshots
