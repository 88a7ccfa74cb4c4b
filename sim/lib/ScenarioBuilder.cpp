/*
 * Builds a simulated machine on disk from a scenario. buildScenario checks the target, lays the
 * common folders and programs, then runs Builder, which adds the runners one by one and gathers in
 * its members what they share: the GitHub state, the boot lists, the user-added paths and the
 * folders to lock. These are written out only after the last runner, because each runner may add
 * to them. Permissions are taken from the locked folders as the very last step.
 */
#include "ScenarioBuilder.h"

#include "Allocation.h"
#include "Clock.h"
#include "GitHubStore.h"
#include "JsonFile.h"
#include "RunnerFiles.h"
#include "RunnerFolderLayout.h"
#include "RunnerService.h"
#include "SandboxEnvironment.h"
#include "SimError.h"
#include "SystemdRunnerUnit.h"
#include "SystemdScenarioUnits.h"

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::sim {

namespace {

// The names one executable is laid under in the tools folder. layTools places "corvane-sim" first
// and links the others to it.
constexpr const char* programNames[] = {"corvane-sim", "launchctl", "launchd", "gh"};

// A missing target is created with its parents, and an existing empty folder is accepted. A file,
// or a folder that holds anything, is refused, so a build never mixes with what was there before.
void requireEmptyTarget(const fs::path& target)
{
    std::error_code error;
    // A folder that cannot be listed makes is_empty return false, so it is refused too instead of
    // passing as empty.
    if (fs::exists(target, error) && (!fs::is_directory(target, error) || !fs::is_empty(target, error)))
        throw SimError("refusing to build a simulated machine in " + target.string() + ": it is not an empty folder");
    fs::create_directories(target, error);
    if (error)
        throw SimError("cannot create " + target.string() + ": " + error.message());
}

void layTools(const SandboxPaths& sandbox, const fs::path& simProgram)
{
    fs::create_directories(sandbox.tools());
    std::error_code error;
    // A hard link cannot cross file systems, so a failure here falls back to a copy of the
    // program.
    fs::create_hard_link(simProgram, sandbox.tool("corvane-sim"), error);
    if (error)
        fs::copy_file(simProgram, sandbox.tool("corvane-sim"));
    // Set explicitly so that the umask cannot keep other users out: a runner handed to another
    // user has to run these programs.
    fs::permissions(sandbox.tools(), fs::perms(0755));
    // These links need no fallback to a copy: their source already lies in the same folder, and so
    // on the same file system.
    for (const char* name : programNames)
        if (std::string(name) != "corvane-sim")
            fs::create_hard_link(sandbox.tool("corvane-sim"), sandbox.tool(name));
}

void layHome(const SandboxPaths& sandbox)
{
    // create_directories also makes the parents, so the home needs no entry of its own. Of the
    // GitHub state only the parent is made, since the state itself is a file that Builder writes
    // later.
    for (const fs::path& folder : {sandbox.launchAgents(), sandbox.home() / "Library" / "Logs", sandbox.configHome(),
                                   sandbox.dataHome(), sandbox.cacheHome(), sandbox.githubState().parent_path(),
                                   sandbox.runDir(), sandbox.logDir(), sandbox.root() / "tmp"})
        fs::create_directories(folder);
    // Only the owner may enter this folder, whatever the umask allowed when it was created.
    fs::permissions(sandbox.runDir(), fs::perms(0700));
}

struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// The user that stands in for "somebody else", or nothing when there can be none: only root may
// give files away, and a missing "nobody", or one with uid 0, would not be a different user. The
// ids are copied because getpwnam returns storage that later calls overwrite.
std::optional<OtherUser> otherUser()
{
    passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0)
        return std::nullopt;
    return OtherUser{nobody->pw_uid, nobody->pw_gid};
}

json initialGitHubState(const ScenarioSpec& spec)
{
    json state = {{"host", "github.com"}, {"auth", {{"signedIn", spec.signedIn}, {"user", "octocat"}}}, {"nextId", 1001},
                  {"repos", json::object()}, {"tokens", json::array()}, {"failures", json::object()}};
    // Runners of the same repository share one entry: two runners of "octo/app" give one
    // repository with empty lists, which registerRunner then fills.
    for (const auto& runner : spec.runners)
        if (!state["repos"].contains(runner.repo))
            state["repos"][runner.repo] = {{"runners", json::array()}, {"runs", json::array()}, {"queue", json::array()}};
    // Indexing creates the missing levels. A second failure for the same repository and endpoint
    // replaces the first, and "*" is stored as a plain key.
    for (const auto& failure : spec.failures)
        state["failures"][failure.repo][failure.endpoint] = github::failureRecord(failure.kind, failure.times);
    return state;
}

// Registers the runner with the simulated GitHub (unless it was dropped) and writes its ".runner".
void registerRunner(json& state, const RunnerSpec& spec, const fs::path& root, const github::RunnerPlatform& platform)
{
    RunnerRegistration registration;
    // The id is drawn even for a runner GitHub dropped or one not configured, so a runner's id
    // depends on its place in the scenario. A dropped runner still needs one for its files.
    registration.agentId = github::takeNextId(state);
    registration.agentName = spec.name;
    registration.gitHubUrl = gitHubUrlOf(spec.repo);
    json& repo = state["repos"][spec.repo];
    if (spec.registered) {
        json runner = github::newRunner(registration.agentId, spec.name, spec.labels, platform);
        runner["rejectSession"] = spec.rejectSession;
        repo["runners"].push_back(runner);
    }
    // The job is queued at the repository, even when the runner itself is not listed there.
    if (spec.job)
        repo["queue"].push_back(toJson(*spec.job));
    // Returns only after the GitHub side is done, so GitHub can list a runner whose folder holds
    // no registration.
    if (!spec.configured)
        return;
    writeRunnerFile(root, registration);
    writeCredentialFiles(root, registration.agentId);
}

// Meant for one build() call, since the members below only gather and are never reset. Sandbox and
// scenario are held as copies, and the time is taken once so that all folders and the marker agree
// on it.
class Builder {
public:
    Builder(const SandboxPaths& sandbox, const ScenarioSpec& spec) : sandbox_(sandbox), spec_(spec), state_(initialGitHubState(spec)) {}

    void build();

private:
    void buildRunner(const RunnerSpec& runner);
    fs::path placeFolder(const RunnerSpec& runner, fs::path& usedPath);
    std::string installService(const RunnerSpec& runner, const fs::path& usedPath, bool byOtherUser);
    void layLinuxScripts(const RunnerSpec& runner, const fs::path& root);
    fs::path layTwin(const RunnerSpec& runner, const fs::path& root) const;
    void handOver(const fs::path& root, const OtherUser& other) const;
    void writeSettings() const;
    void writeEnvironmentScript() const;

    SandboxPaths sandbox_;
    ScenarioSpec spec_;
    json state_;
    // The marker's records, keyed by runner name: names must be unique within a scenario, or a
    // later runner replaces an earlier one's record.
    json runners_ = json::object();
    // Property list paths of the loaded launchd services. It stays empty on a systemd machine,
    // where installService returns before adding to it.
    json bootServices_ = json::array();
    json bootByHand_ = json::array();
    std::vector<std::string> userAdded_;
    // Folders to be set to mode 000. buildRunner only notes them, as a user who is not root could
    // no longer work in them once locked.
    std::vector<fs::path> lockedFolders_;
    std::map<std::string, SystemdUnitName> unitNames_; // by runner: a long name's suffix is drawn once
    std::time_t now_ = wallClockNow();
};

void Builder::build()
{
    for (const auto& runner : spec_.runners)
        buildRunner(runner);
    GitHubStore(sandbox_).write(state_);
    writeFileAtomically(sandbox_.githubLock(), "");
    writeSettings();
    writeEnvironmentScript();
    std::string manager = spec_.serviceManager == ServiceManager::systemd ? "systemd" : "launchd";
    json marker = {{"corvaneSim", 1}, {"scenario", spec_.name}, {"description", spec_.description}, {"createdAt", isoTimestamp(now_)},
                   {"serviceManager", manager},
                   {"runners", runners_}, {"boot", {{"services", bootServices_}, {"handStarted", bootByHand_}}}};
    writeJsonFile(sandbox_.marker(), marker);
    for (const auto& folder : lockedFolders_)
        fs::permissions(folder, fs::perms::none);
}

// The folder where the runner really lies, and in `usedPath` the path everything names it by.
fs::path Builder::placeFolder(const RunnerSpec& runner, fs::path& usedPath)
{
    // With no folder given, a runner named "mac-1" lies in "actions-runners/mac-1" below the home.
    fs::path root = sandbox_.home() / (runner.folder.empty() ? "actions-runners/" + runner.name : runner.folder);
    usedPath = root;
    if (!runner.linkedAs.empty()) {
        usedPath = sandbox_.home() / runner.linkedAs;
        // Creating a symbolic link does not create the folders above it, so they have to exist
        // first.
        fs::create_directories(usedPath.parent_path());
        fs::create_directories(root);
        fs::create_directory_symlink(root, usedPath);
    }
    return root;
}

// The order matters: the scripts step draws the unit name that installService looks up, the twin
// copies files that registration and service installation leave in the folder, and the change of
// owner reaches only what exists by then.
void Builder::buildRunner(const RunnerSpec& runner)
{
    // Empty also when the scenario asks for another user but the process cannot provide one. The
    // folder then stays with the building user.
    std::optional<OtherUser> other = runner.otherUser ? otherUser() : std::nullopt;
    fs::path usedPath;
    fs::path root = placeFolder(runner, usedPath);
    layRunnerFolder(root, runner, sandbox_.tools(), other.has_value(), now_);
    if (spec_.serviceManager == ServiceManager::systemd)
        layLinuxScripts(runner, usedPath);
    registerRunner(state_, runner, root, spec_.serviceManager == ServiceManager::systemd ? github::linuxPlatform() : github::macPlatform);
    json record = {{"root", usedPath.string()}, {"realRoot", root.string()}, {"repo", runner.repo}, {"label", nullptr}, {"twin", nullptr}};
    // The label stays null for an unconfigured runner, even if its service mode asks for a
    // service.
    if (runner.configured && runner.service != ServiceMode::none)
        record["label"] = installService(runner, usedPath, other.has_value());
    if (runner.withTwin)
        record["twin"] = layTwin(runner, root).string();
    // A listener meant for another user is left out when there is no such user, rather than
    // started under the builder's own. The path recorded is the link, if the runner has one.
    if (runner.startedByHand && (!runner.otherUser || other))
        bootByHand_.push_back({{"runner", usedPath.string()}, {"uid", other ? other->uid : ::getuid()}, {"gid", other ? other->gid : ::getgid()}});
    if (other)
        handOver(root, *other);
    if (runner.userAdded)
        userAdded_.push_back(usedPath.string());
    if (runner.needsAccess)
        lockedFolders_.push_back(root);
    runners_[runner.name] = record;
}

// A Linux runner's scripts, with the svc.sh its configuration generates.
void Builder::layLinuxScripts(const RunnerSpec& runner, const fs::path& root)
{
    writeLinuxRunnerScripts(root);
    // Must run before installService, whose at() throws for a runner without an entry here.
    unitNames_[runner.name] = systemdUnitNameFor(runner.repo, runner.name);
    if (runner.configured)
        writeSystemdSvcScript(root, sandbox_.tool("corvane-sim"), unitNames_[runner.name]);
}

// Installs the runner's service as its script does, booted with the machine when loaded; the label
// (on a systemd machine the unit's name).
std::string Builder::installService(const RunnerSpec& runner, const fs::path& usedPath, bool byOtherUser)
{
    if (spec_.serviceManager == ServiceManager::systemd) {
        passwd* self = ::getpwuid(::geteuid());
        // A uid without an entry in the user database falls back to "root".
        std::string user = byOtherUser ? "nobody" : (self != nullptr ? self->pw_name : "root");
        return installSystemdUnit(sandbox_, runner, unitNames_.at(runner.name), usedPath, user);
    }
    RunnerService service = installRunnerService(sandbox_, usedPath);
    // A service that is only installed still returns its label for the marker, but booting is not
    // told of its property list.
    if (runner.service == ServiceMode::loaded)
        bootServices_.push_back(service.plist.string());
    return service.label;
}

// Another folder with the same contents, to be swapped in at the runner's path.
fs::path Builder::layTwin(const RunnerSpec& runner, const fs::path& root) const
{
    // Lies beside the runner's folder: "mac-1" gets "mac-1.twin".
    fs::path twin = root.string() + ".twin";
    layRunnerFolder(twin, runner, sandbox_.tools(), false, now_);
    // Copied so that both folders carry the same registration. An unconfigured runner lacks these
    // files, and missing ones are skipped.
    for (const char* name : {".runner", ".credentials", ".credentials_rsaparams", ".service"})
        if (fs::exists(root / name))
            fs::copy_file(root / name, twin / name);
    return twin;
}

// Gives the folder to another user, and lets that user reach it and the sandbox's programs.
void Builder::handOver(const fs::path& root, const OtherUser& other) const
{
    // lchown changes a symbolic link itself, not its target, so nothing outside the folder changes
    // owner through a link. The iterator does not yield the root, which is why it follows
    // separately.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (::lchown(entry.path().c_str(), other.uid, other.gid) != 0)
            throw SimError("cannot give " + entry.path().string() + " to another user");
    if (::lchown(root.c_str(), other.uid, other.gid) != 0)
        throw SimError("cannot give " + root.string() + " to another user");
    // Adds only search permission, from the runner's parent up to the sandbox root: the other user
    // can pass through these folders, but gains no right to list them.
    for (fs::path folder = root.parent_path(); sandbox_.contains(folder); folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        if (folder == sandbox_.root())
            break;
    }
    // Folders above the sandbox are not the builder's to change.
    for (fs::path folder = sandbox_.root().parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none)
            throw SimError("another user cannot reach the simulated machine: " + folder.string() + " is not searchable by others");
        // The parent of "/" is "/" again, so without this stop the loop would never end.
        if (folder == folder.root_path())
            break;
    }
}

// Quotes and escapes one list entry, so that a comma within a path does not split it: a"b becomes
// "a\"b", and each backslash is doubled.
std::string iniQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
        quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return quoted + "\"";
}

void Builder::writeSettings() const
{
    std::string settings = "[cv]\nhasCompletedWelcome=true\n";
    // Without a threshold the key is left out. std::to_string writes six decimals, so 1.5 becomes
    // 1.500000.
    if (spec_.stuckThresholdHours)
        settings += "stuckThresholdHours=" + std::to_string(*spec_.stuckThresholdHours) + "\n";
    if (!userAdded_.empty()) {
        settings += "userAddedRootPaths=";
        // The separator goes before each entry but the first: /a and /b give "/a", "/b".
        for (size_t index = 0; index < userAdded_.size(); ++index)
            settings += (index > 0 ? ", " : "") + iniQuoted(userAdded_[index]);
        settings += "\n";
    }
    writeTextFile(sandbox_.configHome() / "Corvane" / "Corvane.conf", settings);
}

void Builder::writeEnvironmentScript() const
{
    std::string script = "# Source this for a shell that sees the simulated machine as the application does.\n";
    // Values are quoted for the shell, so that spaces in the sandbox's path survive sourcing; the
    // keys are written as they are.
    for (const auto& [key, value] : applicationEnvironment(sandbox_))
        script += "export " + key + "=" + shellQuoted(value) + "\n";
    writeTextFile(sandbox_.root() / "env.sh", script);
}

} // namespace

SandboxPaths buildScenario(const fs::path& target, const ScenarioSpec& spec, const fs::path& simProgram)
{
    // Stands before everything that writes, and outside the try block because it reports its
    // failures as SimError already.
    requireEmptyTarget(target);
    SandboxPaths sandbox(target);
    try {
        layHome(sandbox);
        layTools(sandbox, simProgram);
        Builder(sandbox, spec).build();
    } catch (const fs::filesystem_error& error) {
        // Callers have to handle only SimError for file system failures. What was laid before the
        // failure stays in the target, so another build needs an emptied or different folder.
        throw SimError(std::string("cannot build the simulated machine: ") + error.what());
    }
    return sandbox;
}

} // namespace corvane::sim
