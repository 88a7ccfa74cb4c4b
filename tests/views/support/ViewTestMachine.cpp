/*
 * Turns runner descriptions into one consistent in-memory machine: files, a process list, launchd
 * answers and GitHub listings, all read by a `PopoverViewModel`. `add` lays out the files and the
 * launchd answer at once, while `publish` prepares processes and GitHub answers and feeds the
 * coordinator sample by sample on a clock the tests control. Runners must therefore be added, and
 * listing errors set, before `publish`. The sleep gate decides whether the coordinator's pauses
 * end immediately or last until it is opened.
 */
#include "ViewTestMachine.h"

#include "config/RepoSlug.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace corvane::testing {
namespace {

constexpr double sampleSeconds = 2;

// Not a lambda coroutine: the gate it waits on lives in the frame.
QCoro::Task<> gatedPause(std::shared_ptr<SleepGate> gate)
{
    // The check comes first because a waiter that starts after the gate has opened could wait for
    // a signal already sent. With the gate open, the pause takes no time.
    if (!gate->isOpen())
        co_await qCoro(gate.get(), &SleepGate::opened);
}

QCoro::Task<> finish(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

const std::string machineHome = "/Users/me";

std::string labelOf(const RunnerSetup& setup)
{
    return InMemoryMachine::launchAgentLabel(setup.repo, setup.name);
}

ProcessInfoSnapshot process(std::int32_t pid, std::int32_t ppid, const std::string& executable)
{
    ProcessInfoSnapshot info;
    info.pid = pid;
    info.ppid = ppid;
    info.uid = 501;
    info.executablePath = executable;
    return info;
}

} // namespace

ViewTestMachine::ViewTestMachine() : InMemoryMachine(501)
{
    files->addFolder(launchAgentsOf(machineHome));
    CoordinatorCollaborators c = collaborators(machineHome);
    // These lambdas read the members on each call, so a test can change the threshold or the clock
    // at any time. The gate pointer is copied, so assigning a new gate to `sleeps` later would not
    // reach the coordinator.
    c.stuckThresholdHours = [this] { return stuckThresholdHours; };
    c.nowProvider = [this] { return clock; };
    c.sleep = [gate = sleeps](std::chrono::milliseconds) { return gatedPause(gate); };
    viewModel_ = std::make_unique<PopoverViewModel>(std::move(c));
}

ViewTestMachine::~ViewTestMachine()
{
    // An action caught in the middle runs to its end before the coordinator goes.
    sleeps->open();
    // The gate has to be open by now, or a paused action would use up the whole 30 seconds. The
    // result is ignored, so teardown goes on even then.
    [[maybe_unused]] const bool finished = QTest::qWaitFor([this] { return !viewModel_->actionInProgress(); }, 30000);
}

void ViewTestMachine::run(QCoro::Task<> task)
{
    // The flag is shared with the coroutine, which may outlive this call when the wait runs out
    // after 60 seconds. A task that never suspends has set it already, and then the event loop is
    // not run.
    auto done = std::make_shared<bool>(false);
    QCoro::Task<> waiting = finish(std::move(task), done);
    if (!*done)
        [[maybe_unused]] const bool finished = QTest::qWaitFor([&done] { return *done; }, 60000);
    if (!*done)
        throw std::runtime_error("the coordinator's operation did not finish");
}

std::string ViewTestMachine::add(const RunnerSetup& setup)
{
    const std::string root = rootOf(setup.name);
    layOutFiles(setup, root);
    // Process ids are spaced by ten, so the second runner gets 1010 for its service, 1011 for the
    // listener and 1012 for the worker, clear of its neighbours.
    Runner runner{setup, {}, static_cast<std::int32_t>(1000 + 10 * runners_.size())};
    DiscoveredRunner& discovered = runner.discovered;
    discovered.rootURL = root;
    discovered.resolvedRootURL = root;
    discovered.identity = files->fileIdentity(root);
    discovered.id = discovered.identity->text();
    discovered.issue = setup.issue;
    if (setup.issue != DiscoveryIssue::notConfigured) {
        const std::string url = "https://github.com/" + (setup.repo.empty() ? std::string("octo") : setup.repo);
        // The agent id is the position in the list plus one; `answerGitHub` derives the same
        // number from the index, which ties the listing and job titles to this runner.
        discovered.config = RunnerConfig{static_cast<std::int64_t>(runners_.size() + 1), setup.name, 1, std::nullopt, url, "_work"};
    }
    if (setup.withLaunchAgent) {
        const std::string label = labelOf(setup);
        discovered.service = ServiceDefinition{label, "/Users/me/Library/LaunchAgents/" + label + ".plist", root,
                                               {root + "/runsvc.sh"}, ServiceScope::launchAgent, std::nullopt};
    }
    runners_.push_back(runner);
    answerLaunchd(runners_.back());
    return discovered.id;
}

void ViewTestMachine::layOutFiles(const RunnerSetup& setup, const std::string& root)
{
    const DiskUsageBreakdown& d = setup.disk;
    files->addFolder(root + "/_work").addFile(root + "/.runner", 0);
    const std::pair<std::string, std::int64_t> items[] = {
        {"/_work/app/checkout.bin", d.checkoutsBytes}, {"/_work/_tool/node.tar", d.toolCacheBytes},
        {"/_work/_actions/checkout.zip", d.actionsBytes}, {"/_work/_temp/scratch.bin", d.tempBytes},
        {"/_diag/Runner_20250101-000000-utc.log", d.oldLogsBytes}, {"/_diag/Runner_20250601-000000-utc.log", d.keptLogsBytes},
        {"/bin/Runner.Listener", d.binariesBytes}, {"/config.sh", d.otherBytes},
    };
    for (const auto& [path, bytes] : items)
        if (bytes > 0)
            files->addFile(root + path, bytes);
}

std::vector<ProcessInfoSnapshot> ViewTestMachine::processesAt(std::size_t sample) const
{
    std::vector<ProcessInfoSnapshot> list;
    for (const Runner& runner : runners_) {
        const RunnerSetup& setup = runner.setup;
        const std::string bin = rootOf(setup.name) + "/bin/";
        const std::int32_t pid = runner.firstPID;
        if (setup.state == RunnerSetup::State::offline)
            continue;
        // A runner started by hand has no service process, so its listener sits directly under pid
        // 1.
        const bool underService = setup.state != RunnerSetup::State::byHand;
        if (underService)
            list.push_back(process(pid, 1, rootOf(setup.name) + "/runsvc.sh"));
        list.push_back(process(pid + 1, underService ? pid : 1, bin + "Runner.Listener"));
        if (setup.state != RunnerSetup::State::busy)
            continue;
        ProcessInfoSnapshot worker = process(pid + 2, pid + 1, bin + "Runner.Worker");
        worker.startTime = startedAt_ - std::chrono::seconds(static_cast<long>(setup.busyForSeconds));
        worker.footprintBytes = setup.jobMemoryBytes;
        // CPU time is a running total: percentages of 80 and 120 give 1.6 s at sample 1 and 4.0 s
        // at sample 2. Samples past the end repeat the last percentage.
        for (std::size_t i = 0; i < sample && !setup.cpuPercents.empty(); ++i)
            worker.cpuTimeSeconds += setup.cpuPercents[std::min(i, setup.cpuPercents.size() - 1)] / 100 * sampleSeconds;
        list.push_back(worker);
    }
    return list;
}

void ViewTestMachine::answerLaunchd(const Runner& runner)
{
    const RunnerSetup& setup = runner.setup;
    if (!setup.withLaunchAgent)
        return;
    // Only idle and busy count as running under launchd. The pid reported is that of the service
    // process in `processesAt`, so both sources agree.
    const bool running = setup.state == RunnerSetup::State::idle || setup.state == RunnerSetup::State::busy;
    std::string text = std::string("state = ") + (running ? "running" : "waiting") + "\n";
    if (running)
        text += "pid = " + std::to_string(runner.firstPID) + "\n";
    text += setup.crashLooping ? "runs = 7\nlast exit code = 1\n" : "runs = 1\nlast exit code = 0\n";
    commands->respond({"print", "gui/501/" + labelOf(setup)}, ScriptedCommandRunner::success(text));
}

void ViewTestMachine::answerGitHub()
{
    std::map<std::string, std::vector<GitHubRunner>> listed;
    std::map<std::string, JobTitles> titles;
    for (std::size_t index = 0; index < runners_.size(); ++index) {
        const RunnerSetup& setup = runners_[index].setup;
        if (setup.repo.empty())
            continue;
        // Taking the entry before the registration check gives a repository whose runners were all
        // dropped an empty listing instead of no answer.
        auto& list = listed[setup.repo];
        const auto agentID = static_cast<std::int64_t>(index + 1);
        if (setup.registeredOnGitHub)
            list.push_back({agentID, setup.name, "macOS", "online", setup.state == RunnerSetup::State::busy, {{"self-hosted"}}});
        if (setup.jobTitle)
            titles[setup.repo][agentID] = *setup.jobTitle;
    }
    for (const auto& [repo, list] : listed) {
        const auto slash = repo.find('/');
        const RepoSlug slug = *RepoSlug::make(repo.substr(0, slash), repo.substr(slash + 1));
        if (listingError_)
            gitHub->setRunners(slug, *listingError_);
        else
            gitHub->setRunners(slug, list);
        gitHub->setJobTitles(slug, titles[repo]);
    }
}

void ViewTestMachine::failGitHubSignIn(std::optional<GitHubError> error) { gitHub->setAuthStatus(std::move(error)); }

void ViewTestMachine::failGitHubListing(GitHubError error) { listingError_ = std::move(error); }

void ViewTestMachine::rebuild(std::size_t sample)
{
    std::vector<DiscoveredRunner> discovered;
    for (const Runner& runner : runners_)
        discovered.push_back(runner.discovered);
    const auto list = processesAt(sample);
    processes->setProcesses(list);
    viewModel_->rebuildSnapshots(list, discovered, clock, true);
}

void ViewTestMachine::publish()
{
    // The first rebuild hands over the runners before launchd and GitHub are asked about them; the
    // samples follow, so the last snapshots are built after both answers.
    rebuild(0);
    run(viewModel_->refreshLaunchdStatuses());
    answerGitHub();
    run(viewModel_->recheckGitHub());
    std::size_t samples = 0;
    for (const Runner& runner : runners_)
        samples = std::max(samples, runner.setup.cpuPercents.size());
    for (std::size_t sample = 1; sample <= samples; ++sample) {
        clock += std::chrono::seconds(static_cast<long>(sampleSeconds));
        rebuild(sample);
    }
    // Without CPU samples the loop above never runs, and this rebuild takes its place.
    if (samples == 0)
        rebuild(0);
}

const RunnerSnapshot& ViewTestMachine::snapshot(const std::string& name) const
{
    for (const RunnerSnapshot& runner : viewModel_->runners())
        if (runner.name == name)
            return runner;
    throw std::runtime_error("no published snapshot named " + name);
}

// Takes effect at the next rebuild; the launchd answer recorded by `add` stays as it was.
void ViewTestMachine::setState(const std::string& name, RunnerSetup::State state)
{
    for (Runner& runner : runners_)
        if (runner.setup.name == name)
            runner.setup.state = state;
}

const RunnerSnapshot& ViewTestMachine::addPublished(const RunnerSetup& setup)
{
    add(setup);
    publish();
    return snapshot(setup.name);
}

} // namespace corvane::testing
