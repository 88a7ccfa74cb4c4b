/*
 * Takes a simulated machine through its life: its folder is built or opened, a launchd process is
 * spawned, services and listeners are started through requests to it, and everything is ended
 * again. What to start comes from the "boot" lists in the marker JSON, which is read once on
 * opening. Shutdown stops launchd before it kills the remaining processes, which are found by
 * scanning the process list. Jobs and GitHub failures do not pass through launchd but are written
 * to the state behind GitHubStore.
 */
#include "Sandbox.h"

#include "GitHubStore.h"
#include "JsonFile.h"
#include "LaunchdClient.h"
#include "Processes.h"
#include "SandboxEnvironment.h"
#include "ScenarioBuilder.h"
#include "SimError.h"
#include "Spawn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace corvane::sim {

Sandbox::Sandbox(SandboxPaths paths, json marker) : paths_(std::move(paths)), marker_(std::move(marker)) {}

// `other` must forget the child and the duty to end it, or its destructor would shut down the
// machine that now belongs to the new object. The paths are copied, so `other` still has valid
// ones.
Sandbox::Sandbox(Sandbox&& other) noexcept
    : paths_(other.paths_), marker_(std::move(other.marker_)), launchd_(other.launchd_), booted_(other.booted_)
{
    other.launchd_ = 0;
    other.booted_ = false;
}

Sandbox::~Sandbox()
{
    // booted_ is set only with endWithCaller, so a machine booted for later use outlives this
    // object.
    if (!booted_)
        return;
    try {
        shutdown();
    } catch (...) {
        // A destructor must not throw; the sweep below runs regardless.
        sweep();
    }
}

Sandbox Sandbox::build(const fs::path& target, const ScenarioSpec& spec, const fs::path& simProgram)
{
    // Goes through open, so the marker is read from disk just as for an existing machine.
    return open(buildScenario(target, spec, simProgram).root());
}

Sandbox Sandbox::open(const fs::path& root)
{
    SandboxPaths paths(root);
    std::error_code error;
    if (!fs::is_regular_file(paths.marker(), error))
        throw SimError(root.string() + " is not a simulated machine: it has no " + std::string(SandboxPaths::markerName));
    return Sandbox(paths, readJsonFile(paths.marker()));
}

void Sandbox::boot(BootOptions options)
{
    if (launchdIsRunning(paths_))
        throw SimError("the simulated machine " + paths_.root().string() + " is already booted");
    SpawnSpec spec;
    spec.argv = {paths_.tool("launchd").string()};
    spec.workingDirectory = paths_.root();
    spec.environment = currentEnvironment();
    spec.stdoutPath = paths_.logDir() / "launchd.log";
    spec.stderrPath = spec.stdoutPath;
    spec.newSession = true;
    spec.parentDeathSignal = options.endWithCaller ? SIGTERM : 0;
    launchd_ = spawnProcess(spec);
    // Set before the first step that can throw, so a boot that fails half-way is still cleaned up
    // by the destructor.
    booted_ = options.endWithCaller;
    // Spawning returns before the daemon answers, and the requests that follow need it to answer.
    if (!pollUntil(10s, [&] { return launchdIsRunning(paths_); }))
        throw SimError("the simulated launchd did not start; see " + spec.stdoutPath.string());
    bootServices();
    startListenersByHand();
}

void Sandbox::bootServices() const
{
    // marker_ is const here, and a const operator[] does not create missing keys, so "boot" and
    // "services" must exist. The first refusal throws and leaves the services before it loaded.
    for (const auto& plist : marker_["boot"]["services"]) {
        json answer = launchdRequest(paths_, {{"op", "bootstrap"}, {"plist", plist}}, 15s);
        if (!answer.value("ok", false))
            throw SimError("cannot boot " + plist.get<std::string>() + ": " + answer.value("detail", ""));
    }
}

void Sandbox::startListenersByHand() const
{
    for (const auto& byHand : marker_["boot"]["handStarted"]) {
        fs::path root = byHand["runner"].get<std::string>();
        // The request goes through launchd, which makes the listener its process and not ours. A
        // folder named "ios-hand" logs to "ios-hand.run.log".
        json request = {{"op", "spawn"}, {"argv", {(root / "run.sh").string()}}, {"workingDirectory", root.string()},
                        {"log", (paths_.logDir() / (root.filename().string() + ".run.log")).string()},
                        {"uid", byHand["uid"]}, {"gid", byHand["gid"]}};
        json answer = launchdRequest(paths_, request, 15s);
        if (!answer.value("ok", false))
            throw SimError("cannot start the listener of " + root.string() + ": " + answer.value("detail", ""));
    }
}

void Sandbox::shutdown()
{
    // launchd goes first, so that it cannot start new processes while sweep is killing the old
    // ones.
    stopLaunchd();
    sweep();
    booted_ = false;
}

void Sandbox::stopLaunchd()
{
    pid_t daemon = launchd_;
    if (launchdIsRunning(paths_)) {
        // Somebody else started this daemon, so only it can tell its pid, and it has to be asked
        // before it is told to shut down.
        if (daemon == 0)
            daemon = launchdRequest(paths_, {{"op", "list"}}, 10s).value("pid", 0);
        launchdRequest(paths_, {{"op", "shutdown"}}, 30s);
    }
    if (launchd_ != 0) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs; its pid or -1 ends the wait. After
        // 15 seconds the child is killed and reaped with a blocking call, so no zombie stays
        // behind.
        if (!pollUntil(15s, [&] { return ::waitpid(launchd_, &status, WNOHANG) != 0; })) {
            ::kill(launchd_, SIGKILL);
            ::waitpid(launchd_, &status, 0);
        }
        // Cleared so that a second shutdown does not wait for, or kill, a pid that may have been
        // given to another process.
        launchd_ = 0;
    } else if (daemon > 0) {
        // Only a parent can reap, so for a daemon that is not our child a zombie counts as ended.
        pollUntil(15s, [&] { return !isAliveNotZombie(daemon); });
    }
}

std::vector<pid_t> Sandbox::processes() const
{
    std::vector<pid_t> found;
    std::string root = paths_.root().string();
    for (pid_t pid : listPids()) {
        // The caller is left out, since sweep would otherwise kill the process it runs in.
        if (pid == ::getpid() || !isAliveNotZombie(pid))
            continue;
        fs::path exe = executableOf(pid);
        // Either sign is enough: the variable finds system programs such as /bin/sh started from
        // the sandbox, the executable's path finds sandbox programs that run without the variable.
        if (environmentValue(pid, sandboxEnvironmentKey) == root || (!exe.empty() && paths_.contains(exe)))
            found.push_back(pid);
    }
    return found;
}

// Whatever is left (a process that slipped away from its group, a gh still hanging) is killed.
void Sandbox::sweep() const
{
    // Each round lists the processes anew, as one may have forked before it died. The loop ends
    // only on a round that finds none, or after 10 seconds.
    pollUntil(10s, [&] {
        auto left = processes();
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        return left.empty();
    });
}

void Sandbox::destroy()
{
    shutdown();
    std::error_code error;
    // Deleting needs full access to each folder, and a scenario may have taken it away. A folder
    // is opened up before the iterator descends into it. Links are skipped, because changing their
    // mode would change the target, possibly outside the sandbox.
    for (auto entry = fs::recursive_directory_iterator(paths_.root(), fs::directory_options::skip_permission_denied, error);
         entry != fs::recursive_directory_iterator(); entry.increment(error))
        if (entry->is_directory(error) && !entry->is_symlink(error))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(paths_.root(), error);
    if (error)
        throw SimError("cannot delete " + paths_.root().string() + ": " + error.message());
}

std::map<std::string, std::string> Sandbox::applicationEnvironment() const
{
    return sim::applicationEnvironment(paths_);
}

// The reference points into marker_ and is valid only as long as this object is.
const json& Sandbox::runnerRecord(const std::string& name) const
{
    auto found = marker_["runners"].find(name);
    if (found == marker_["runners"].end())
        throw SimError("the simulated machine has no runner named " + name);
    return *found;
}

fs::path Sandbox::runnerFolder(const std::string& name) const
{
    return runnerRecord(name)["root"].get<std::string>();
}

std::string Sandbox::serviceLabel(const std::string& name) const
{
    const json& label = runnerRecord(name)["label"];
    if (!label.is_string())
        throw SimError("the runner " + name + " has no launch agent");
    return label.get<std::string>();
}

void Sandbox::queueJob(const JobSpec& job)
{
    // An unknown runner throws here, before the state is touched. The queue belongs to the
    // repository; the job itself carries the runner's name.
    std::string repo = runnerRecord(job.runner)["repo"].get<std::string>();
    GitHubStore(paths_).update([&](json& state) { state["repos"][repo]["queue"].push_back(toJson(job)); });
}

void Sandbox::setGitHubFailure(const GitHubFailureSpec& failure)
{
    json value = github::failureRecord(failure.kind, failure.times);
    GitHubStore(paths_).update([&](json& state) {
        // operator[] creates a null entry for a repository that had none. Clearing a failure
        // (empty kind) must therefore drop a null scope as well as one whose last endpoint was
        // just erased. After that erase `scope` dangles, so it is used again only when kind is not
        // empty.
        json& scope = state["failures"][failure.repo];
        if (failure.kind.empty() && scope.is_object())
            scope.erase(failure.endpoint);
        if (failure.kind.empty() && (scope.is_null() || scope.empty()))
            state["failures"].erase(failure.repo);
        if (!failure.kind.empty())
            scope[failure.endpoint] = value;
    });
}

void Sandbox::swapFolder(const std::string& name)
{
    const json& record = runnerRecord(name);
    if (!record["twin"].is_string())
        throw SimError("the runner " + name + " has no twin folder");
    // The real folder is renamed, not a link that may lead to it.
    fs::path root = record["realRoot"].get<std::string>();
    fs::path twin = record["twin"].get<std::string>();
    fs::path away = root.string() + ".away";
    // A folder cannot be renamed onto a non-empty one, hence the detour over ".away". Calling this
    // twice restores the first arrangement.
    fs::rename(root, away);
    fs::rename(twin, root);
    fs::rename(away, twin);
}

} // namespace corvane::sim
