/*
 * Builds the in-memory world that coordinator and flow tests run against. Runner folders, launch
 * agents, processes, launchctl answers and GitHub listings are all derived from a RunnerSpec
 * through the same path and label helpers, so the pieces agree with each other. build() wires the
 * collaborators to this object's fields, and commands pass through a hook before the script
 * answers them.
 */
#include "FlowCollaborators.h"

#include "config/RunnerConfig.h"

#include <QCoro/QCoroTask>

namespace corvane::testing {
namespace {

// Label and root are inserted without XML escaping, so they must not contain characters such as &
// or <.
std::string agentPlist(const std::string& label, const std::string& root)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>"
           "<key>Label</key><string>" + label + "</string>"
           "<key>ProgramArguments</key><array><string>" + root + "/runsvc.sh</string></array>"
           "<key>WorkingDirectory</key><string>" + root + "</string>"
           "</dict></plist>\n";
}

// Not a lambda coroutine: nothing the pause needs lives in a lambda object that may go away.
QCoro::Task<> countedPause(std::shared_ptr<int> pauses)
{
    // A QCoro task starts running when it is called, so the pause is counted even if nobody awaits
    // it. The shared pointer is a by-value parameter and so lives in the coroutine's own frame.
    ++*pauses;
    co_return;
}

// Lets the test see each command, and change the machine, before the script answers.
class HookedCommandRunner : public CommandRunning {
public:
    HookedCommandRunner(std::shared_ptr<CommandRunning> inner, const std::function<void(const CommandSpec&)>& hook)
        : inner_(std::move(inner)), hook_(hook) {}
    QCoro::Task<CommandResult> run(CommandSpec spec) override
    {
        // The hook runs before the inner runner is even called, so a change it makes to the
        // machine is in place when the answer is produced. It also has to come before the move,
        // which gives the spec away.
        if (hook_)
            hook_(spec);
        return inner_->run(std::move(spec));
    }

private:
    std::shared_ptr<CommandRunning> inner_;
    // Held by reference, so a test may set or replace onCommand after build() and the next command
    // sees it. The std::function referred to must outlive this runner.
    const std::function<void(const CommandSpec&)>& hook_;
};

} // namespace

FlowCollaborators::FlowCollaborators() : InMemoryMachine(userID)
{
    files->addFolder(launchAgents);
}

CoordinatorCollaborators FlowCollaborators::build(bool withLaunchAgentsDirectory)
{
    CoordinatorCollaborators c = collaborators(home);
    c.commandRunner = std::make_shared<HookedCommandRunner>(commands, onCommand);
    if (!withLaunchAgentsDirectory)
        c.discoversLaunchAgents = false;
    c.userAddedRootsProvider = [this] { return addedRoots; };
    c.stuckThresholdHours = [this] { return stuckThresholdHours; };
    c.nowProvider = [this] { return clock; };
    // The clock moves before the pause is handed back, so code resuming after a sleep of 1500 ms
    // already sees a time 1.5 seconds later.
    c.sleep = [this](std::chrono::milliseconds duration) {
        if (sleepAdvancesClock)
            advance(std::chrono::duration<double>(duration).count());
        return countedPause(pauses);
    };
    return c;
}

std::shared_ptr<const CoordinatorCollaborators> FlowCollaborators::completed()
{
    return std::make_shared<const CoordinatorCollaborators>(withDefaults(build()));
}

std::string FlowCollaborators::labelOf(const RunnerSpec& spec)
{
    return launchAgentLabel(spec.repo, spec.name);
}

std::vector<std::string> FlowCollaborators::stopArguments(const RunnerSpec& spec)
{
    // Stopping names the service inside its domain, while starting names the domain and the plist
    // file. The 501 in both is written out and has to match userID.
    return {"bootout", "gui/501/" + labelOf(spec)};
}

std::vector<std::string> FlowCollaborators::startArguments(const RunnerSpec& spec)
{
    return {"bootstrap", "gui/501", plistOf(spec)};
}

RepoSlug FlowCollaborators::slugOf(const std::string& fullName)
{
    // For "octo/app" the first slash is at 4 and there is no second. For "host/octo/app" the
    // slashes are at 4 and 9, so the owner is the 4 characters from 5, "octo", followed by "app"
    // and the host. The result of make is dereferenced directly, so the name must be a valid one.
    const auto slash = fullName.find('/');
    const auto second = fullName.find('/', slash + 1);
    if (second != std::string::npos) // HOST/OWNER/REPO: a repository of a GitHub Enterprise host
        return *RepoSlug::make(fullName.substr(slash + 1, second - slash - 1), fullName.substr(second + 1),
                               fullName.substr(0, slash));
    return *RepoSlug::make(fullName.substr(0, slash), fullName.substr(slash + 1));
}

std::string FlowCollaborators::addRunner(const RunnerSpec& spec)
{
    const std::string root = rootOf(spec.name);
    // An organisation runner has no repository, so slugOf() must not be called for it and a fixed
    // organisation address is used.
    const std::string url = spec.repo.empty() ? std::string("https://github.com/octo") : slugOf(spec.repo).webURL();
    const RunnerConfig config{spec.agentID, spec.name, 1, std::nullopt, url, spec.workFolder};
    files->addFolder(root + "/bin").addFile(root + "/.runner", 4096, config.encode());
    // This is the path that listener() reports as its executable, which ties a process to the
    // folder laid out here.
    files->addFile(root + "/bin/Runner.Listener", 1000).addFolder(root + "/" + spec.workFolder);
    if (spec.withLaunchAgent)
        files->addFile(plistOf(spec), 4096, agentPlist(labelOf(spec), root));
    return root;
}

ProcessInfoSnapshot FlowCollaborators::listener(const std::string& name, std::int32_t pid, std::int32_t ppid)
{
    ProcessInfoSnapshot process;
    process.pid = pid;
    process.ppid = ppid;
    process.uid = userID;
    process.executablePath = rootOf(name) + "/bin/Runner.Listener";
    return process;
}

ProcessInfoSnapshot FlowCollaborators::worker(const std::string& name, std::int32_t pid, std::int32_t ppid,
                                              double cpuSeconds) const
{
    ProcessInfoSnapshot process = listener(name, pid, ppid);
    process.executablePath = rootOf(name) + "/bin/Runner.Worker";
    // Fixed at the time of the call: after advance(3600) the same snapshot describes a worker that
    // started 65 minutes ago.
    process.startTime = clock - std::chrono::minutes(5);
    process.cpuTimeSeconds = cpuSeconds;
    process.footprintBytes = 200'000'000;
    return process;
}

void FlowCollaborators::answerLaunchd(const RunnerSpec& spec, std::optional<std::int32_t> pid, std::int64_t runs,
                                      int lastExit)
{
    // With pid 77, 3 runs and exit code 0 the lines are "state = running", "pid = 77", "runs = 3"
    // and "last exit code = 0". Without a pid the state is "waiting" and the pid line is left out.
    std::string text = "state = " + std::string(pid ? "running" : "waiting") + "\n";
    if (pid)
        text += "pid = " + std::to_string(*pid) + "\n";
    text += "runs = " + std::to_string(runs) + "\nlast exit code = " + std::to_string(lastExit) + "\n";
    commands->respond({"print", "gui/501/" + labelOf(spec)}, ScriptedCommandRunner::success(text));
}

void FlowCollaborators::listOnGitHub(const std::string& repo, std::vector<GitHubRunner> runners)
{
    gitHub->setRunners(slugOf(repo), std::move(runners));
}

GitHubRunner FlowCollaborators::gitHubRunner(const RunnerSpec& spec, std::vector<std::string> labels, bool busy)
{
    // Uses the agent ID and name that addRunner() writes into ".runner", so the listing and the
    // folder describe the same runner.
    GitHubRunner runner{spec.agentID, spec.name, "macOS", "online", busy, {}};
    for (auto& label : labels)
        runner.labels.push_back({std::move(label)});
    return runner;
}

void FlowCollaborators::advance(double seconds)
{
    // The cast drops any fraction finer than the clock's tick; negative seconds move the clock
    // back.
    clock += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

} // namespace corvane::testing
