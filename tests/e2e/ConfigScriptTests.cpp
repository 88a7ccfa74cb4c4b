// config.sh: the token only from ACTIONS_RUNNER_INPUT_TOKEN and checked against the simulated
// GitHub, once; registration and removal with GitHub's runner's refusals, texts and exit codes.

#include "E2eSupport.h"
#include "RunnerFiles.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::e2e {
namespace {

// Builds one runner of the scenario. The flags are independent: configured covers the files in its
// folder, registered its entry on the simulated GitHub. True and false together make a runner that
// GitHub dropped while its local files remain.
sim::RunnerSpec runner(const std::string& name, sim::ServiceMode service, bool configured, bool registered)
{
    sim::RunnerSpec spec;
    spec.name = name;
    spec.repo = "octo-org/build-tools";
    spec.service = service;
    spec.configured = configured;
    spec.registered = registered;
    return spec;
}

// Each runner stands for one starting point, and the tests pick theirs by name: not configured,
// service installed, configured without a service, and dropped.
sim::ScenarioSpec configScenario()
{
    sim::ScenarioSpec spec;
    spec.name = "config";
    spec.runners = {runner("fresh", sim::ServiceMode::none, false, false), runner("installed", sim::ServiceMode::installed, true, true),
                    runner("plain", sim::ServiceMode::none, true, true), runner("dropped", sim::ServiceMode::none, true, false)};
    sim::RunnerSpec other = runner("elsewhere", sim::ServiceMode::none, false, false);
    // Gives the scenario a second repository, so that a genuine token of the wrong repository can
    // be requested.
    other.repo = "octo-org/web-app";
    spec.runners.push_back(other);
    return spec;
}

const std::string buildToolsURL = "https://github.com/octo-org/build-tools";
// Kept after buildToolsURL, because globals of one file are initialised in order and this list
// copies that string. The replace test also relies on the layout: the name at index 4 and
// "--replace" last.
const std::vector<std::string> registerFresh = {"--unattended", "--url", buildToolsURL, "--name", "fresh", "--work", "_work", "--replace"};

// GoogleTest builds a new fixture for each test, so each one gets its own machine and may remove
// or register runners freely.
class ConfigScript : public ::testing::Test {
protected:
    ConfigScript() : machine_(configScenario()) {}

    fs::path folder(const std::string& name) { return machine_->runnerFolder(name); }

    // Asks the simulated GitHub for a fresh token through gh; kind is "registration" or "remove".
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    std::string token(const std::string& kind, const std::string& repo = "octo-org/build-tools")
    {
        ToolRun run = gh(*machine_, ghPost("repos/" + repo + "/actions/runners/" + kind + "-token"));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return json::parse(run.out).at("token").get<std::string>();
    }

    // Runs the config.sh of the named runner from inside that runner's folder. The token travels
    // in the environment and never in the arguments, unless a test puts it there itself.
    ToolRun config(const std::string& name, std::vector<std::string> args, const std::string& token = {})
    {
        args.insert(args.begin(), (folder(name) / "config.sh").string());
        std::map<std::string, std::string> environment;
        // An empty token leaves the variable out of the map instead of passing an empty value,
        // which is how the tests express "no token".
        if (!token.empty())
            environment["ACTIONS_RUNNER_INPUT_TOKEN"] = token;
        return runTool(args, folder(name), environment);
    }

    // Reads the server's side of the registration, so a removal can be checked on GitHub and not
    // only by the files in the folder.
    std::vector<std::string> runnerNamesOnGitHub()
    {
        std::vector<std::string> names;
        json answer = json::parse(gh(*machine_, ghGet("repos/octo-org/build-tools/actions/runners")).out);
        for (const auto& listed : answer.at("runners"))
            names.push_back(listed.at("name").get<std::string>());
        return names;
    }

    ScenarioMachine machine_;
};

TEST_F(ConfigScript, RegistersWithAValidTokenFromTheEnvironment)
{
    ToolRun run = config("fresh", {"--unattended", "--url", buildToolsURL, "--name", "fresh", "--work", "_work", "--replace", "--labels", "gpu,arm64"},
                         token("registration"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto registration = sim::readRunnerFile(folder("fresh"));
    ASSERT_TRUE(registration.has_value());
    EXPECT_EQ(registration->agentName, "fresh");
    EXPECT_EQ(registration->gitHubUrl, buildToolsURL);
    EXPECT_EQ(registration->workFolder, "_work");
    EXPECT_TRUE(fs::exists(folder("fresh") / ".credentials"));
    json listed = json::parse(gh(*machine_, ghGet("repos/octo-org/build-tools/actions/runners")).out).at("runners");
    // Searched by name because the scenario's other registered runners of this repository are in
    // the same list.
    auto found = std::find_if(listed.begin(), listed.end(), [](const json& r) { return r["name"] == "fresh"; });
    ASSERT_NE(found, listed.end());
    // The id in the local file and the one on the server must agree, which shows that both sides
    // describe the same registration.
    EXPECT_EQ((*found)["id"].get<std::int64_t>(), registration->agentId);
    std::vector<std::string> labels;
    for (const auto& label : (*found)["labels"])
        labels.push_back(label["name"].get<std::string>());
    // The default labels come first, then the requested ones in their order. "arm64" stays beside
    // "ARM64", so labels that differ only in case are not merged.
    EXPECT_EQ(labels, (std::vector<std::string>{"self-hosted", "macOS", "ARM64", "gpu", "arm64"}));
}

TEST_F(ConfigScript, RefusesTokensThatAreMissingMisplacedOrNotValid)
{
    // This token has to be spent by a successful registration before the table can use it. The
    // runner "plain" serves for that, and it is removed locally first because a configured folder
    // refuses to register.
    std::string used = token("registration");
    ASSERT_EQ(config("plain", {"remove", "--local"}).exitCode, 0);
    ASSERT_EQ(config("plain", {"--unattended", "--url", buildToolsURL, "--name", "plain", "--work", "_work", "--replace"}, used).exitCode, 0);
    struct Row {
        const char* what;
        std::vector<std::string> extraArgs;
        std::string token;
        const char* message;
    };
    // The tokens are requested while the array is built, before the first row runs. The row with
    // "--token" has no token in the environment either, so it also shows that the complaint about
    // the argument comes before the one about a missing token.
    const Row rows[] = {
        {"no token", {}, "", "Invalid configuration provided for token. Terminating unattended configuration."},
        {"token in the arguments", {"--token", token("registration")}, "", "a token must come from ACTIONS_RUNNER_INPUT_TOKEN"},
        {"made-up token", {}, "AAAAFAKEFAKEFAKE", "Response status code does not indicate success: 404 (Not Found)."},
        {"token used before", {}, used, "Response status code does not indicate success: 404 (Not Found)."},
        {"removal token", {}, token("remove"), "Response status code does not indicate success: 404 (Not Found)."},
        {"another repository's token", {}, token("registration", "octo-org/web-app"), "404 (Not Found)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> args = registerFresh;
        args.insert(args.end(), row.extraArgs.begin(), row.extraArgs.end());
        ToolRun run = config("fresh", args, row.token);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        // Besides checking the refusal, this keeps the rows independent: "fresh" must still be
        // unconfigured, or the next row would fail for another reason.
        EXPECT_FALSE(fs::exists(folder("fresh") / ".runner"));
    }
}

TEST_F(ConfigScript, RefusesToRegisterWhatIsAlreadyConfigured)
{
    // The token is valid and "--replace" is given, so the existing configuration is the only
    // ground left for the refusal.
    ToolRun run = config("plain", {"--unattended", "--url", buildToolsURL, "--name", "plain", "--work", "_work", "--replace"}, token("registration"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot configure the runner because it is already configured. To reconfigure the runner, run 'config.cmd remove' or "
                       "'./config.sh remove' first.\n");
}

TEST_F(ConfigScript, ReplacesARunnerOfTheSameNameOnlyWhenAsked)
{
    // Read before the removal, which deletes the file holding the id.
    auto before = sim::readRunnerFile(folder("plain"));
    // A local removal leaves the entry on GitHub, and that entry causes the name conflict below.
    ASSERT_EQ(config("plain", {"remove", "--local"}).exitCode, 0);
    // Copies all but the last argument, "--replace". Index 4 then turns the name "fresh" into
    // "plain".
    std::vector<std::string> withoutReplace(registerFresh.begin(), registerFresh.end() - 1);
    withoutReplace[4] = "plain";
    ToolRun refused = config("plain", withoutReplace, token("registration"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("A runner exists with the same name plain."), std::string::npos);
    withoutReplace.push_back("--replace");
    ASSERT_EQ(config("plain", withoutReplace, token("registration")).exitCode, 0);
    // Replacing takes over the existing entry, so the id is the same as before and no second
    // runner appears.
    EXPECT_EQ(sim::readRunnerFile(folder("plain"))->agentId, before->agentId);
}

TEST_F(ConfigScript, RefusesUnknownArguments)
{
    ToolRun run = config("fresh", {"--unattended", "--url", buildToolsURL, "--ephemeral-ish"}, token("registration"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Unrecognized command-line input arguments: '--ephemeral-ish'"), std::string::npos);
}

TEST_F(ConfigScript, RemoveRefusesWhileTheServiceIsInstalled)
{
    // The removal token is valid, so the refusal comes from the installed service. The file check
    // below shows that nothing was deleted before the script gave up.
    ToolRun run = config("installed", {"remove"}, token("remove"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Failed: Removing service\nUninstall service first\n");
    EXPECT_TRUE(fs::exists(folder("installed") / ".runner"));
}

TEST_F(ConfigScript, RemoveWithARemovalTokenUnregistersAndDeletesTheLocalFiles)
{
    ToolRun run = config("plain", {"remove"}, token("remove"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {".runner", ".credentials", ".credentials_rsaparams"})
        EXPECT_FALSE(fs::exists(folder("plain") / name)) << name;
    // Only registration files go; the runner's own environment file survives a removal.
    EXPECT_TRUE(fs::exists(folder("plain") / ".env"));
    auto names = runnerNamesOnGitHub();
    EXPECT_EQ(std::count(names.begin(), names.end(), "plain"), 0);
}

// The server is asked before any local file is touched. GitHub has no entry for this runner, so
// the script stops there and the folder stays configured, even with a valid token.
TEST_F(ConfigScript, RemoveFailsAtTheServerForADroppedRunnerAndKeepsItsFiles)
{
    ToolRun run = config("dropped", {"remove"}, token("remove"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Failed: Removing runner from the server"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder("dropped") / ".runner"));
    EXPECT_TRUE(fs::exists(folder("dropped") / ".credentials"));
}

TEST_F(ConfigScript, RemoveNeedsATokenUnlessLocal)
{
    ToolRun withoutToken = config("plain", {"remove"});
    EXPECT_EQ(withoutToken.exitCode, 1);
    EXPECT_NE(withoutToken.err.find("Invalid configuration provided for token"), std::string::npos);
    // The local form contacts no server, so it needs no token and works for the dropped runner
    // that the normal removal cannot handle.
    ToolRun local = config("dropped", {"remove", "--local"});
    EXPECT_EQ(local.exitCode, 0) << local.err;
    for (const char* name : {".runner", ".credentials", ".credentials_rsaparams"})
        EXPECT_FALSE(fs::exists(folder("dropped") / name)) << name;
}

// As GitHub's runner: the credentials group goes only when a credentials file is there, the
// settings group only when a settings file is; the other files of the folder stay.
TEST_F(ConfigScript, LocalRemovalDeletesTheRegistrationFilesAsTheRunnerDoes)
{
    struct Row {
        const char* name;
        std::string runner;
        std::vector<std::string> added;
        std::vector<std::string> deletedFirst;
        std::vector<std::string> removed;
        std::vector<std::string> kept;
    };
    // In the second row ".credentials" is deleted beforehand, so the credentials group is skipped
    // and ".credentials_rsaparams" stays, while ".runner" still goes. The rows share one machine
    // and therefore use different runners, since the first leaves "plain" without its files.
    const Row rows[] = {
        {"withMigratedCopies", "plain", {".runner_migrated", ".credentials_migrated"}, {},
         {".runner", ".runner_migrated", ".credentials", ".credentials_migrated", ".credentials_rsaparams"}, {".env"}},
        {"aKeyWithoutCredentials", "dropped", {}, {".credentials"}, {".runner"}, {".credentials_rsaparams", ".env"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The temporary stream closes at the end of its statement, so the file is complete before
        // the script runs.
        for (const std::string& name : row.added)
            std::ofstream(folder(row.runner) / name) << "{}";
        for (const std::string& name : row.deletedFirst)
            fs::remove(folder(row.runner) / name);
        ToolRun run = config(row.runner, {"remove", "--local"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& name : row.removed)
            EXPECT_FALSE(fs::exists(folder(row.runner) / name)) << name;
        for (const std::string& name : row.kept)
            EXPECT_TRUE(fs::exists(folder(row.runner) / name)) << name;
    }
}

} // namespace
} // namespace corvane::e2e
