/*
 * Builds a machine of runners in a temporary home and puts a real PopoverViewModel on top of it,
 * so that refreshes can be timed on a known load. The constructor lays out the runner folders,
 * makes the processes, scripts launchctl and GitHub to agree with them, and only then makes the
 * view model. The service pids tie the halves together: the step that makes the processes returns
 * them and scriptServices reports them. The view model, the discovery and the timing methods share
 * one process table, and the view model reads its time from the clock that advance moves.
 */
#include "RefreshMachine.h"

#include "FixedProcessTable.h"
#include "PlistBytes.h"
#include "ScriptedCommandRunner.h"
#include "ScriptedGitHubClient.h"

#include "config/RunnerConfig.h"
#include "discovery/RunnerDiscovery.h"
#include "filesystem/SystemFileSystemReader.h"
#include "model/PopoverViewModel.h"
#include "services/LiveProcessTable.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

namespace corvane::bench {
namespace {

constexpr std::uint32_t fixedUserID = 501;
constexpr int repositoryCount = 5;

std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

ProcessInfoSnapshot process(std::int32_t pid, std::int32_t ppid, std::string executable, std::string cwd)
{
    ProcessInfoSnapshot p;
    p.pid = pid;
    p.ppid = ppid;
    p.uid = fixedUserID;
    p.executablePath = std::move(executable);
    p.workingDirectory = std::move(cwd);
    p.footprintBytes = 20'000'000;
    return p;
}

} // namespace

// For example "fixed/10_runners/1000_processes". It is part of the benchmark names and of the keys
// by which TargetReporter finds their figures, so every field must show in it.
std::string MachineShape::name() const
{
    return std::string(liveTable ? "live" : "fixed") + "/" + std::to_string(runners) + "_runners/"
        + std::to_string(processes) + "_processes";
}

// The order matters: live processes run programs that layOutRunner puts in the folders,
// scriptServices needs `table_` and the service pids, and makeViewModel takes the scripted
// services.
RefreshMachine::RefreshMachine(MachineShape shape)
    : shape_(shape), clock_(std::make_shared<Date>(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())))
{
    for (int i = 0; i < shape_.runners; ++i) {
        Runner runner;
        runner.name = "runner-" + twoDigits(i);
        // Runner 7 belongs to app-2 (7 % 5), so its label is
        // "actions.runner.octo-app-2.runner-07".
        runner.repository = "app-" + std::to_string(i % repositoryCount);
        runner.root = home_.path() / "runners" / runner.name;
        runner.label = "actions.runner.octo-" + runner.repository + "." + runner.name;
        runner.agentID = i + 1;
        // Runners 0, 4 and 8 are busy out of ten: three, as the quarter is rounded up.
        runner.busy = i % 4 == 0;
        runners_.push_back(runner);
        layOutRunner(runner);
    }
    if (shape_.liveTable) {
        table_ = std::make_shared<const LiveProcessTable>();
        scriptServices(startLiveProcesses());
    } else {
        fixedTable_ = std::make_shared<testing::FixedProcessTable>(fixedUserID);
        table_ = fixedTable_;
        scriptServices(layOutFixedProcesses());
        fixedTable_->setProcesses(fixedProcesses_);
    }
    makeViewModel();
    // Runs the event loop until the refresh ends, so a QCoreApplication must exist before a
    // machine is made. Done here, it keeps the cost of filling the caches out of the first timed
    // step.
    QCoro::waitFor(viewModel_->fullRefresh()); // fills the launchd, GitHub and disk caches
}

// Defined here because the header only declares PopoverViewModel, and unique_ptr needs the
// complete type to delete it. Members go in reverse order, so the view model goes first and the
// crowd ends before the folder its programs lie in.
RefreshMachine::~RefreshMachine() = default;

void RefreshMachine::layOutRunner(const Runner& runner) const
{
    const std::string relative = "runners/" + runner.name;
    const RunnerConfig config{runner.agentID, runner.name, 1, std::nullopt, "https://github.com/octo/" + runner.repository, "_work"};
    home_.writeFile(relative + "/.runner", config.encode());
    home_.writeFile(relative + "/runsvc.sh", "#!/bin/bash\n");
    home_.writeFile(relative + "/_work/" + runner.repository + "/" + runner.repository + "/README.md", "checkout\n");
    home_.writeFile(relative + "/_work/_tool/node/20.0.0/x64/bin/node", "tool\n");
    home_.writeFile(relative + "/_work/_actions/actions/checkout/v4/action.yml", "action\n");
    home_.makeFolder(relative + "/_work/_temp");
    home_.writeFile(relative + "/_diag/Runner_20250101-000000-utc.log", "log\n");
    home_.writeFile(relative + "/_diag/Runner_20250102-000000-utc.log", "log\n");
    home_.writeFile(relative + "/_diag/Worker_20250102-010000-utc.log", "log\n");
    // Must exist before the loop below, as copy_file makes no parent folders.
    home_.makeFolder(relative + "/bin");
    home_.makeFolder(relative + "/externals");
    for (const char* program : {"Runner.Listener", "Runner.Worker"}) {
        // On a live table these files are executed, so they are copies of sleep: the process table
        // then shows the runner's own path. A fixed table never runs them, and a few bytes of text
        // do.
        const auto path = runner.root / "bin" / program;
        if (shape_.liveTable)
            std::filesystem::copy_file("/bin/sleep", path);
        else
            home_.writeFile(relative + "/bin/" + program, "program\n");
    }
    home_.writeFile("Library/LaunchAgents/" + runner.label + ".plist",
                    testing::runnerAgentPlist(runner.label, runner.root.native()).xml());
}

// The listener itself stands as the service here, with no shell above it as in the fixed table.
// The runners' processes start before the fillers, so that the count below includes them.
std::vector<std::int32_t> RefreshMachine::startLiveProcesses()
{
    crowd_ = std::make_unique<ProcessCrowd>();
    std::vector<std::int32_t> servicePIDs;
    for (const Runner& runner : runners_) {
        servicePIDs.push_back(crowd_->start((runner.root / "bin/Runner.Listener").native()));
        if (runner.busy)
            crowd_->start((runner.root / "bin/Runner.Worker").native());
    }
    // processCount covers the whole system: with 400 processes there and 3000 wanted, 2600
    // sleepers start. If the system already has more than wanted, none do and the table stays
    // larger than the shape says.
    for (int missing = shape_.processes - processCount(); missing > 0; --missing)
        crowd_->start();
    return servicePIDs;
}

// Desktop processes first, then per runner its service, the listener below it and, for a busy
// runner, the worker with three job processes: the runners' processes come last, as the sampler's
// worst case.
std::vector<std::int32_t> RefreshMachine::layOutFixedProcesses()
{
    // A busy runner has six processes (service, listener, worker, three tools), an idle one two.
    // Ten runners give 3 * 6 + 7 * 2 = 32, which leaves 968 fillers for a table of 1000.
    const int runnerProcesses = std::accumulate(runners_.begin(), runners_.end(), 0,
                                                [](int sum, const Runner& r) { return sum + (r.busy ? 6 : 2); });
    const int fillers = std::max(1, shape_.processes - runnerProcesses);
    std::vector<ProcessInfoSnapshot> processes;
    processes.push_back(process(1, 0, "/sbin/launchd", "/"));
    std::uint32_t seed = 12345;
    for (std::int32_t pid = 2; pid <= fillers; ++pid) {
        // Unsigned arithmetic wraps, and the seed is fixed, so every run gets the same process
        // tree.
        seed = seed * 1103515245 + 12345;
        // The parent is always an earlier pid, so the tree has no cycles: for pid 20 the remainder
        // is 0 to 17 and the parent 2 to 19. Pids below 20 hang from launchd, which also keeps pid
        // 2 from dividing by zero.
        const std::int32_t parent = pid < 20 ? 1 : static_cast<std::int32_t>(2 + seed % static_cast<std::uint32_t>(pid - 2));
        processes.push_back(process(pid, parent, "/usr/lib/desktop/helper-" + std::to_string(pid), "/home/me"));
        processes.back().cpuTimeSeconds = pid * 0.01;
    }
    std::vector<std::int32_t> servicePIDs;
    // Runner pids start here, above the fillers at the benchmark's sizes; workOneTick tells the
    // two apart by this same number. Runner 0 is busy and takes 10000 to 10005, so runner 1's
    // service is 10006.
    std::int32_t next = 10'000;
    for (const Runner& runner : runners_) {
        const std::int32_t service = next++, listener = next++;
        servicePIDs.push_back(service);
        processes.push_back(process(service, 1, "/bin/bash", runner.root.native()));
        processes.push_back(process(listener, service, (runner.root / "bin/Runner.Listener").native(), runner.root.native()));
        if (!runner.busy)
            continue;
        const std::int32_t worker = next++;
        processes.push_back(process(worker, listener, (runner.root / "bin/Runner.Worker").native(), runner.root.native()));
        // Counted back from the manual clock, not from system time, so the job's age follows
        // advance.
        processes.back().startTime = now() - std::chrono::minutes(10);
        for (const char* tool : {"/usr/bin/bash", "/usr/bin/node", "/usr/bin/cc"})
            processes.push_back(process(next++, worker, tool, (runner.root / "_work" / runner.repository).native()));
    }
    fixedProcesses_ = std::move(processes);
    return servicePIDs;
}

// `servicePIDs` must hold one pid per runner, in the order of `runners_`, since both are read by
// the same index.
void RefreshMachine::scriptServices(const std::vector<std::int32_t>& servicePIDs)
{
    launchctl_ = std::make_shared<testing::ScriptedCommandRunner>();
    gitHub_ = std::make_shared<testing::ScriptedGitHubClient>();
    const std::string domain = "gui/" + std::to_string(table_->currentUserID()) + "/";
    std::map<std::string, std::vector<GitHubRunner>> listed;
    std::map<std::string, JobTitles> titles;
    for (std::size_t i = 0; i < runners_.size(); ++i) {
        const Runner& runner = runners_[i];
        const std::string status = "state = running\npid = " + std::to_string(servicePIDs[i]) + "\nruns = 1\nlast exit code = 0\n";
        // The answer is tied to these exact arguments, so the domain must carry the user ID that
        // the table itself reports.
        launchctl_->respond({"print", domain + runner.label}, testing::ScriptedCommandRunner::success(status));
        listed[runner.repository].push_back({runner.agentID, runner.name, "Linux", "online", runner.busy, {{"self-hosted"}, {"linux"}}});
        if (runner.busy)
            titles[runner.repository][runner.agentID] = "build / test (" + runner.name + ")";
    }
    for (auto& [repository, runners] : listed) {
        const RepoSlug slug = *RepoSlug::make("octo", repository);
        gitHub_->setRunners(slug, std::move(runners));
        // A repository without a busy runner has no entry in `titles`; the subscript then makes an
        // empty one, so its titles are set to none.
        gitHub_->setJobTitles(slug, titles[repository]);
    }
}

void RefreshMachine::makeViewModel()
{
    auto fileReader = std::make_shared<const SystemFileSystemReader>();
    discovery_ = makeRunnerDiscovery(fileReader, table_);
    CoordinatorCollaborators c;
    c.discovery = discovery_;
    c.diskMeasurer = makeDiskUsageMeasurer(fileReader);
    c.fileReader = fileReader;
    c.processTable = table_;
    c.gitHubClient = gitHub_;
    c.commandRunner = launchctl_;
    c.launchAgentsDirectory = home_.path() / "Library/LaunchAgents";
    c.homeDirectory = home_.path();
    c.launchctlURL = "/bin/launchctl";
    // Captures the shared pointer, not the time, so each call sees what advance has done since.
    c.nowProvider = [clock = clock_] { return *clock; };
    viewModel_ = std::make_unique<PopoverViewModel>(std::move(c));
}

void RefreshMachine::advance(double seconds)
{
    *clock_ += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// Has no effect on a live table. On the fixed one each process from pid 10000 up, idle runners'
// services and listeners included, gains half a second of CPU time; the changed list must be set
// again for the table to show it.
void RefreshMachine::workOneTick()
{
    if (!fixedTable_)
        return;
    for (ProcessInfoSnapshot& p : fixedProcesses_)
        if (p.pid >= 10'000)
            p.cpuTimeSeconds += 0.5;
    fixedTable_->setProcesses(fixedProcesses_);
}

std::vector<ProcessInfoSnapshot> RefreshMachine::listProcesses() const
{
    return table_->listProcessesForRefresh();
}

std::vector<DiscoveredRunner> RefreshMachine::discover(const std::vector<ProcessInfoSnapshot>& processes) const
{
    return discovery_->discover(home_.path() / "Library/LaunchAgents", {}, processes);
}

} // namespace corvane::bench
