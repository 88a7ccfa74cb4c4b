/*
 * Builds the coordinator over live services on a booted simulated machine and lets a test drive
 * and question it. start() prepares the environment, boots the sandbox, begins the watch on secret
 * files and then wires the collaborators, an order in which each step relies on the ones before.
 * Refreshes run to completion through run(), and each full refresh also moves the coordinator's
 * clock forward. The recorder keeps each command that passes through it, and expectSecretsKept()
 * judges those commands together with the watched opens.
 */
#include "CoordinatorOnMachine.h"

#include "SnapshotByName.h"

#include "AsyncTest.h"
#include "model/LiveCollaborators.h"
#include "services/LiveCommandRunner.h"

#include <QCoro/QCoroTimer>
#include <QSettings>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace corvane::e2e {
namespace {

const char* const tokenVariable = "ACTIONS_RUNNER_INPUT_TOKEN";

// Gives a task without a result the value true, so that run() has something to hand to
// awaitTask().
QCoro::Task<bool> completion(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

std::vector<std::filesystem::path> runnerFolders(sim::Sandbox& sandbox)
{
    std::vector<std::filesystem::path> folders;
    for (const auto& [name, record] : sandbox.marker().at("runners").items())
        folders.push_back(record.at("realRoot").get<std::string>());
    return folders;
}

} // namespace

// The trailing slash ends the match at a folder boundary: with root /tmp/box1, a runner under
// /tmp/box10 is not taken for one of this sandbox.
SandboxProcessTable::SandboxProcessTable(std::filesystem::path sandboxRoot)
    : prefix_(std::filesystem::weakly_canonical(sandboxRoot).string() + "/")
{
}

std::vector<ProcessInfoSnapshot> SandboxProcessTable::listProcesses() const
{
    std::vector<ProcessInfoSnapshot> processes = live_.listProcesses();
    // Both conditions must hold for a process to be dropped: one of the two runner program names,
    // and an executable outside the sandbox. A shell or a git started elsewhere stays in the list.
    std::erase_if(processes, [this](const ProcessInfoSnapshot& process) {
        const std::string name = std::filesystem::path(process.executablePath).filename().string();
        return (name == "Runner.Listener" || name == "Runner.Worker") && !process.executablePath.starts_with(prefix_);
    });
    return processes;
}

RecordingCommandRunner::RecordingCommandRunner() : live_(std::make_shared<LiveCommandRunner>()) {}

QCoro::Task<CommandResult> RecordingCommandRunner::run(CommandSpec spec)
{
    // Stored before the scaling below: with a scale of 0.1, a 30 second time-out is kept as 30
    // seconds while the live runner gets 3.
    received_.push_back(spec);
    spec.timeout *= timeoutScale_;
    return live_->run(std::move(spec));
}

CoordinatorOnMachine::CoordinatorOnMachine(const std::string& scenario, MachineOptions options) : machine_(scenario)
{
    start(options);
}

CoordinatorOnMachine::CoordinatorOnMachine(const sim::ScenarioSpec& spec, MachineOptions options) : machine_(spec)
{
    start(options);
}

// The providers given to the coordinator capture this and read settingsFile_ and clockOffset_, so
// it must go while those members still exist.
CoordinatorOnMachine::~CoordinatorOnMachine() { viewModel_.reset(); }

// The variables are set for the whole test process and replace existing values, so a second
// machine in the same process takes them over. The watch starts after the boot and before the
// coordinator is made: opens by the boot do not count, the coordinator's first ones do.
void CoordinatorOnMachine::start(MachineOptions options)
{
    // The Trash and the settings live in the sandbox's home, as for the application.
    for (const auto& [name, value] : sandbox().applicationEnvironment())
        ::setenv(name.c_str(), value.c_str(), 1);
    settingsFile_ = sandbox().paths().configHome() / "Corvane" / "Corvane.conf";
    sandbox().boot();
    if (SecretFileWatch::available())
        watch_ = std::make_unique<SecretFileWatch>(runnerFolders(sandbox()));

    const sim::SandboxPaths& paths = sandbox().paths();
    LivePlaces places{paths.home(), paths.launchAgents(), paths.tool("launchctl"), {{}, paths.tool("gh")}, std::nullopt};
    if (!options.ghInstalled)
        places.gh.overrideProgram = paths.root() / "no-gh-here";
    recorder_->scaleTimeouts(options.timeoutScale);
    CoordinatorCollaborators c = liveCollaborators(places, recorder_);
    auto processTable = std::make_shared<const SandboxProcessTable>(paths.root());
    c.processTable = processTable;
    // Discovery takes its process table when it is made, so it is made anew here; it and the
    // coordinator then read the same filtered table.
    c.discovery = makeRunnerDiscovery(c.fileReader, processTable);
    c.userAddedRootsProvider = [this] { return userAddedRoots(); };
    c.stuckThresholdHours = [this] { return stuckThresholdHours(); };
    c.nowProvider = [this] { return std::chrono::system_clock::now() + clockOffset_; };
    // Runs after the replacements above, so a test can wrap or override them, and before c is
    // moved away, after which a change would no longer reach the coordinator.
    if (options.adjust)
        options.adjust(c, sandbox());
    viewModel_ = std::make_unique<PopoverViewModel>(std::move(c));
}

std::vector<std::filesystem::path> CoordinatorOnMachine::userAddedRoots() const
{
    // Opened at each call, so a test may edit the settings between refreshes. A missing key gives
    // an empty list.
    QSettings settings(QString::fromStdString(settingsFile_.string()), QSettings::IniFormat);
    std::vector<std::filesystem::path> roots;
    for (const QString& path : settings.value("cv/userAddedRootPaths").toStringList())
        roots.emplace_back(path.toStdString());
    return roots;
}

double CoordinatorOnMachine::stuckThresholdHours() const
{
    QSettings settings(QString::fromStdString(settingsFile_.string()), QSettings::IniFormat);
    const double hours = settings.value("cv/stuckThresholdHours").toDouble();
    // A missing or unreadable value converts to 0 and so gives 2 hours, as a negative one does;
    // 0.5 is kept.
    return hours > 0 ? hours : 2.0;
}

const RunnerSnapshot& CoordinatorOnMachine::snapshot(const std::string& name) const
{
    return testing::snapshotNamed(viewModel_->runners(), name);
}

void CoordinatorOnMachine::run(QCoro::Task<> task)
{
    testing::awaitTask(completion(std::move(task)));
}

void CoordinatorOnMachine::fullRefresh()
{
    if (watch_)
        watch_->drain(); // keeps the kernel's event queue short
    // Added up over the machine's life: after four full refreshes the coordinator's clock is 60
    // seconds ahead, which also ages whatever it compares with nowProvider.
    clockOffset_ += std::chrono::seconds(15);
    run(viewModel_->fullRefresh());
}

void CoordinatorOnMachine::lightRefresh()
{
    run(viewModel_->lightRefresh());
}

bool CoordinatorOnMachine::refreshUntil(const std::function<bool()>& done)
{
    // Measured on the steady clock, which clockOffset_ does not touch. The deadline is looked at
    // only after a refresh and a check of done, so there is at least one of each, and the wait can
    // overrun by the length of a pass.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        fullRefresh();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The machine's own processes need real time to change state.
        run(QCoro::sleepFor(std::chrono::milliseconds(250)));
    }
}

std::string CoordinatorOnMachine::describe() const
{
    std::string text = viewModel_->gitHubFooterText() + "\n";
    for (const RunnerSnapshot& runner : viewModel_->runners()) {
        // Busy is asked first, then idle; what is neither prints as offline. A line reads, for
        // example, "web-off: idle measured registered=yes".
        const char* state = runner.localState.isBusy() ? "busy" : runner.localState.isIdle() ? "idle" : "offline";
        text += runner.name + ": " + state + (runner.startedByHand ? " by hand" : "")
            + (runner.crashLooping ? " crash looping" : "") + (runner.issue ? " with an issue" : "")
            + (runner.diskUsage ? " measured" : "") + " registered="
            + (runner.isRegisteredOnGitHub ? (*runner.isRegisteredOnGitHub ? "yes" : "no") : "unknown") + "\n";
    }
    return text;
}

std::vector<std::string> CoordinatorOnMachine::tokensHandedOut() const
{
    std::vector<std::string> tokens;
    for (const CommandSpec& spec : commands())
        if (auto token = spec.environment.find(tokenVariable); token != spec.environment.end())
            tokens.push_back(token->second);
    return tokens;
}

void CoordinatorOnMachine::expectSecretsKept()
{
    for (const std::string& token : tokensHandedOut()) {
        // An empty token would be found at position 0 of every argument, so the search below would
        // mean nothing.
        ASSERT_FALSE(token.empty());
        for (const CommandSpec& spec : commands())
            for (const std::string& argument : spec.arguments)
                EXPECT_EQ(argument.find(token), std::string::npos) << "a token in the arguments of " << spec.executableURL;
    }
    // The variable may be present in the environment of config.sh alone, whatever its value.
    for (const CommandSpec& spec : commands())
        EXPECT_TRUE(!spec.environment.count(tokenVariable) || spec.executableURL.filename() == "config.sh");
    if (!watch_)
        return; // not root: the opens cannot be attributed to this process
    // Collects the opens made since the last full refresh before the results are read.
    watch_->drain();
    EXPECT_FALSE(watch_->lostEvents());
    EXPECT_EQ(watch_->openedByThisProcess(), std::vector<std::string>{});
}

} // namespace corvane::e2e
