// The runner's configuration as config.sh reaches it ("Runner.Listener configure ..."): the
// unattended registration and "remove" (with "--local"), with GitHub's runner's texts, refusals and
// exit codes. The token comes only from ACTIONS_RUNNER_INPUT_TOKEN; nothing ever prompts.

#include "GitHubStore.h"
#include "RunnerFiles.h"
#include "SimError.h"
#include "SystemdRunnerUnit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::sim {

namespace {

// Parses the command words once, then either registers the runner or removes it, and turns a
// thrown ConfigureFailure into stderr lines and exit code 1. Registration gathers and checks its
// input first, then redeems the token and adds the runner inside one GitHubStore update, and
// writes the runner folder's files last, because they need the id that update hands out. Removal
// runs the other way round: GitHub first, local files after. The helpers throw instead of
// returning errors, so a refusal at one step keeps the later steps from running.
constexpr int failedExit = 1;
const std::set<std::string> knownCommands = {"configure", "remove"};
const std::set<std::string> knownFlags = {"unattended", "replace", "local"};
// "token" is listed here so that it is parsed together with its value; runnerConfigureMain then
// refuses it with a message of its own instead of the general one for unknown input.
const std::set<std::string> knownArgs = {"url", "name", "work", "labels", "token", "runnergroup"};

// A failure the way the runner ends on one: its message on stderr, exit code 1.
struct ConfigureFailure {
    // Printed in this order, one per line, by runnerConfigureMain.
    std::vector<std::string> lines;
};

struct CommandLine {
    std::set<std::string> commands;
    std::set<std::string> flags;
    std::map<std::string, std::string> args;
    // Kept in the order typed, since the error message names only the first one.
    std::vector<std::string> unknown;
};

// Sorts the words into commands, flags and arguments without judging them; nothing is thrown here,
// and the caller decides what to refuse. For "remove --local" the result is commands {remove} and
// flags {local}. A repeated argument keeps its last value.
CommandLine parse(const std::vector<std::string>& words)
{
    CommandLine line;
    for (size_t index = 0; index < words.size(); ++index) {
        const std::string& word = words[index];
        // A word without the leading "--" can only be a command, so a stray value or a single-dash
        // option ends up in unknown.
        if (word.rfind("--", 0) != 0) {
            if (knownCommands.count(word))
                line.commands.insert(word);
            else
                line.unknown.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        // An argument needs a word after it: a "--url" at the very end has no value and goes to
        // unknown. The ++index below consumes the value, so the loop doesn't read it again as a
        // word of its own.
        if (knownFlags.count(name))
            line.flags.insert(name);
        else if (knownArgs.count(name) && index + 1 < words.size())
            line.args[name] = words[++index];
        else
            line.unknown.push_back(word);
    }
    return line;
}

void success(const std::string& text)
{
    std::printf("\u221a %s\n", text.c_str());
}

void section(const std::string& title)
{
    std::printf("\n# %s\n\n", title.c_str());
}

// An unset variable and an empty one are refused alike. Callers read the token only once they are
// sure to need it, so paths that don't talk to GitHub work without one.
std::string tokenFromEnvironment()
{
    const char* token = std::getenv("ACTIONS_RUNNER_INPUT_TOKEN");
    std::string value = token != nullptr ? token : "";
    if (value.empty())
        throw ConfigureFailure{{"Invalid configuration provided for token. Terminating unattended configuration."}};
    return value;
}

// Built here but thrown by the callers. An unusable URL, an unknown repository and a token that
// cannot be redeemed all give this same answer during registration.
ConfigureFailure tokenRejected()
{
    return {{"Http response code: NotFound from 'POST https://api.github.com/actions/runner-registration'",
             R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest"})",
             "Response status code does not indicate success: 404 (Not Found)."}};
}

// Empty pieces are dropped, but spaces are kept: "gpu,,x64," gives "gpu" and "x64", while "a, b"
// gives "a" and " b". Empty text gives no labels.
std::vector<std::string> splitLabels(const std::string& text)
{
    std::vector<std::string> labels;
    std::stringstream stream(text);
    for (std::string label; std::getline(stream, label, ',');)
        if (!label.empty())
            labels.push_back(label);
    return labels;
}

void printBanner()
{
    std::printf("\n--------------------------------------------------------------------------------\n"
                "|        ____ _ _   _   _       _          _        _   _                      |\n"
                "|       / ___(_) |_| | | |_   _| |__      / \\   ___| |_(_) ___  _ __  ___      |\n"
                "|      | |  _| | __| |_| | | | | '_ \\    / _ \\ / __| __| |/ _ \\| '_ \\/ __|     |\n"
                "|      | |_| | | |_|  _  | |_| | |_) |  / ___ \\ (__| |_| | (_) | | | \\__ \\     |\n"
                "|       \\____|_|\\__|_| |_|\\__,_|_.__/  /_/   \\_\\___|\\__|_|\\___/|_| |_|___/     |\n"
                "|                                                                              |\n"
                "|                       Self-hosted runner registration                        |\n"
                "|                                                                              |\n"
                "--------------------------------------------------------------------------------\n");
}

// An argument given with an empty value counts as missing, unlike in argOr, which returns it as it
// stands.
std::string requiredArg(const CommandLine& line, const std::string& name)
{
    auto found = line.args.find(name);
    if (found == line.args.end() || found->second.empty())
        throw ConfigureFailure{{"Invalid configuration provided for " + name + ". Terminating unattended configuration."}};
    return found->second;
}

std::string defaultRunnerName()
{
    // The zeroed buffer and the size less one keep the name terminated even when it is cut short.
    // If the call fails, the first byte stays zero and the fixed name below is used.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host[0] != '\0' ? host : "myrunner";
}

// The work folder lies inside the runner folder, as a relative name without "..".
std::string checkedWorkFolder(const std::string& work)
{
    // The test for ".." is on the text, not on path components, so "../x" is refused and so is
    // "a..b". "_work" and "build/work" pass.
    if (work.empty() || work.front() == '/' || work.find("..") != std::string::npos)
        throw ConfigureFailure{{"The work folder must be a relative path inside the runner folder: " + work}};
    return work;
}

// Adds or replaces the runner on the simulated GitHub; its id.
std::int64_t registerOnGitHub(json& state, const std::string& repo, const std::string& name,
                              const std::vector<std::string>& labels, bool replace, const github::RunnerPlatform& platform)
{
    // Points into state, as does the existing runner below, so changes made through these pointers
    // are changes to the state that the caller's update works on.
    json* repository = github::findRepo(state, repo);
    if (repository == nullptr)
        throw tokenRejected();
    if (json* existing = github::findRunnerByName(*repository, name)) {
        // Goes to stdout whether or not the runner is replaced; without "--replace" the refusal
        // follows on stderr, before the entry has been changed.
        std::printf("A runner exists with the same name\n");
        if (!replace)
            throw ConfigureFailure{{"A runner exists with the same name " + name + "."}};
        (*existing)["labels"] = github::labelsFor(labels, platform);
        (*existing)["os"] = platform.os;
        // The replaced runner keeps its id and its entry, so a session left from before has to be
        // closed explicitly.
        github::closeSession(*existing);
        success("Successfully replaced the runner");
        return existing->at("id").get<std::int64_t>();
    }
    // Taken only for a new runner, after the name check, so a refused or replaced registration
    // uses up no id.
    std::int64_t id = github::takeNextId(state);
    (*repository)["runners"].push_back(github::newRunner(id, name, labels, platform));
    success("Runner successfully added");
    return id;
}

std::string argOr(const CommandLine& line, const std::string& name, const std::string& fallback)
{
    auto found = line.args.find(name);
    return found != line.args.end() ? found->second : fallback;
}

// What the command line asks to register; the id comes from GitHub.
RunnerRegistration registrationFrom(const CommandLine& line)
{
    RunnerRegistration registration;
    registration.gitHubUrl = requiredArg(line, "url");
    registration.agentName = argOr(line, "name", defaultRunnerName());
    // The fallback covers only a missing "--work"; an empty one reaches checkedWorkFolder and is
    // refused there.
    registration.workFolder = checkedWorkFolder(argOr(line, "work", "_work"));
    return registration;
}

int configure(const fs::path& root, const CommandLine& line)
{
    printBanner();
    std::error_code error;
    // The error_code overload doesn't throw: a folder that cannot be examined counts as not
    // configured.
    if (fs::exists(root / ".runner", error))
        throw ConfigureFailure{{"Cannot configure the runner because it is already configured. To reconfigure the runner, "
                                "run 'config.cmd remove' or './config.sh remove' first."}};
    section("Authentication");
    // Comes before the token is read, so a missing URL or a bad work folder is reported ahead of a
    // missing token.
    RunnerRegistration registration = registrationFrom(line);
    std::string token = tokenFromEnvironment();
    std::optional<std::string> repo = repoFromGitHubUrl(registration.gitHubUrl);
    std::vector<std::string> labels = splitLabels(argOr(line, "labels", ""));
    SandboxPaths sandbox = SandboxPaths::ofCurrentProgram();
    github::RunnerPlatform platform = isSystemdMachine(sandbox) ? github::linuxPlatform() : github::macPlatform;
    // Redeeming the token and adding the runner happen in the same update, on the same state. The
    // lambda's return value, the runner's id, comes back through update.
    registration.agentId = GitHubStore(sandbox).update([&](json& state) {
        // The test of repo has to come first, as *repo is read right after it. It also covers the
        // later uses of *repo, which are reached only if nothing was thrown here.
        if (!repo || !github::redeemToken(state, token, *repo, "registration"))
            throw tokenRejected();
        success("Connected to GitHub");
        section("Runner Registration");
        return registerOnGitHub(state, *repo, registration.agentName, labels, line.flags.count("replace") != 0, platform);
    });
    // Follows the update because the id is known only then; a rejected token therefore throws
    // before these files are written.
    writeCredentialFiles(root, registration.agentId);
    writeRunnerFile(root, registration);
    // On Linux the configuration generates svc.sh for the runner's unit.
    if (isSystemdMachine(sandbox))
        writeSystemdSvcScript(root, sandbox.tool("corvane-sim"), systemdUnitNameFor(*repo, registration.agentName));
    success("Runner connection is good");
    section("Runner settings");
    success("Settings Saved.");
    return 0;
}

void removeLocalFiles(const fs::path& root)
{
    const LocalConfigurationRemoval removed = removeLocalConfiguration(root);
    // The cast to void is needed: success returns nothing, and a conditional expression cannot mix
    // a void branch with printf's int.
    removed.credentials ? success("Removed .credentials") : (void)std::printf("Does not exist. Skipping Removing .credentials\n");
    removed.settings ? success("Removed .runner") : (void)std::printf("Does not exist. Skipping Removing .runner\n");
}

void removeFromGitHub(const fs::path& root)
{
    auto registration = readRunnerFile(root);
    std::error_code error;
    // Both the settings and the credentials are needed to go to the server. Without either one
    // this returns normally, before asking for a token, and the caller goes on to delete whatever
    // local files are left.
    if (!registration || !fs::exists(root / ".credentials", error)) {
        std::printf("Cannot connect to server, because config files are missing. Skipping removing runner from the server.\n");
        return;
    }
    std::string token = tokenFromEnvironment();
    std::string repo = repoFromGitHubUrl(registration->gitHubUrl).value_or("");
    GitHubStore store(SandboxPaths::ofCurrentProgram());
    store.update([&](json& state) {
        if (!github::redeemToken(state, token, repo, "remove"))
            throw tokenRejected();
        json* repository = github::findRepo(state, repo);
        // The runner is looked up by the id saved at registration; its name serves only for the
        // message.
        if (repository == nullptr || !github::removeRunner(*repository, registration->agentId))
            throw ConfigureFailure{{"Failed: Removing runner from the server", "Runner " + registration->agentName
                                    + " could not be found on the server. Response status code does not indicate success: 404 (Not Found)."}};
    });
    std::printf("\n");
    success("Runner removed successfully");
}

int remove(const fs::path& root, const CommandLine& line)
{
    section("Runner removal");
    // Handled first, so a local removal needs no token, leaves GitHub alone and doesn't look at
    // the installed service.
    if (line.flags.count("local")) {
        removeLocalFiles(root);
        return 0;
    }
    std::error_code error;
    // An installed service blocks the removal before GitHub or the local files are touched.
    if (fs::exists(root / ".service", error)) {
        std::printf("Removing service\n");
        throw ConfigureFailure{{"Failed: Removing service", "Uninstall service first"}};
    }
    // Must come before the local files go, as it reads the URL and the id from them. If GitHub
    // refuses, the exception skips the next step and the folder stays configured, so the removal
    // can be tried again.
    removeFromGitHub(root);
    removeLocalFiles(root);
    std::printf("\n");
    return 0;
}

} // namespace

// Refuses bad input before it looks for the runner folder. Only ConfigureFailure is caught here;
// other exceptions go on to the caller.
int runnerConfigureMain(const std::vector<std::string>& args)
{
    CommandLine line = parse(args);
    try {
        if (line.args.count("token"))
            throw ConfigureFailure{{"Refusing --token on the command line: a token must come from ACTIONS_RUNNER_INPUT_TOKEN, "
                                    "never from the arguments, where any process can read it."}};
        if (!line.unknown.empty())
            throw ConfigureFailure{{"Unrecognized command-line input arguments: '" + line.unknown.front()
                                    + "'. For usage refer to: .\\config.cmd --help or ./config.sh --help"}};
        fs::path root = runnerRootOfCurrentProgram();
        // "remove" wins if both commands are given, and no command at all means configure.
        return line.commands.count("remove") ? remove(root, line) : configure(root, line);
    } catch (const ConfigureFailure& failure) {
        // stdout may be buffered while stderr is not, so without this flush the error could appear
        // ahead of the progress lines that led to it.
        std::fflush(stdout);
        for (const auto& text : failure.lines)
            std::fprintf(stderr, "%s\n", text.c_str());
        return failedExit;
    }
}

} // namespace corvane::sim
