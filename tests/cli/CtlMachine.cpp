/*
 * Runs the real corvanectl against a simulated machine and finds that machine's runners in the
 * JSON it prints. Tests take a status from statusJson, then pass it to the lookup functions, which
 * compare resolved folder paths because runners of other machines on the host can be listed too.
 * The functions keep no state of their own; they work on the status handed to them.
 */
#include "CtlMachine.h"

#include <gtest/gtest.h>

namespace corvane::ctl::e2e {

namespace fs = std::filesystem;
using corvane::e2e::patience;
using corvane::e2e::realPath;

ToolRun corvanectl(sim::Sandbox& sandbox, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& extraEnvironment)
{
    std::vector<std::string> argv = {CORVANE_CTL_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> environment = sandbox.applicationEnvironment();
    // Assigned rather than inserted, so a caller's value replaces one the sandbox already set.
    for (const auto& [key, value] : extraEnvironment)
        environment[key] = value;
    return corvane::e2e::runTool(argv, {}, environment);
}

nlohmann::json statusJson(sim::Sandbox& sandbox)
{
    ToolRun run = corvanectl(sandbox, {"status", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // With exceptions turned off, bad JSON gives a discarded value; the empty object returned in
    // its place lets lookups that test for a key go on after the failure is recorded.
    nlohmann::json status = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(status.is_discarded()) << run.out;
    return status.is_discarded() ? nlohmann::json::object() : status;
}

namespace {

// Both paths are resolved first, so a symbolic link in either does not hide a match. The added
// slash keeps a root /tmp/m1 from claiming /tmp/m10/runner.
bool belongsTo(const nlohmann::json& runner, sim::Sandbox& sandbox)
{
    const fs::path root = realPath(sandbox.paths().root());
    const std::string path = realPath(runner.value("rootPath", "")).string();
    return path.rfind(root.string() + "/", 0) == 0;
}

} // namespace

// The pointer leads into `status` and is valid only while that object lives and is unchanged.
const nlohmann::json* runnerNamed(const nlohmann::json& status, sim::Sandbox& sandbox, const std::string& name)
{
    if (!status.contains("runners"))
        return nullptr;
    const fs::path folder = realPath(sandbox.runnerFolder(name));
    for (const nlohmann::json& runner : status["runners"])
        if (realPath(runner["rootPath"].get<std::string>()) == folder)
            return &runner;
    return nullptr;
}

std::string idOf(const nlohmann::json& status, sim::Sandbox& sandbox, const std::string& name)
{
    const nlohmann::json* runner = runnerNamed(status, sandbox, name);
    EXPECT_NE(runner, nullptr) << name << " is not listed";
    // The stand-by id lets the test carry on after the failure; it has no colon, unlike ids made
    // of device and inode.
    return runner ? (*runner)["id"].get<std::string>() : "no-such-runner";
}

std::vector<std::string> foreignIDs(const nlohmann::json& status, sim::Sandbox& sandbox)
{
    std::vector<std::string> ids;
    for (const nlohmann::json& runner : status.value("runners", nlohmann::json::array()))
        if (!belongsTo(runner, sandbox))
            ids.push_back(runner["id"].get<std::string>());
    return ids;
}

// Only a failed check combined with foreign runners gives a reason. If the check failed and the
// machine is alone on the host, the result is none, so the test goes on and reports the failure.
std::optional<std::string> gitHubSpoiledByOthers(const nlohmann::json& status, sim::Sandbox& sandbox)
{
    if (status.value("gitHub", nlohmann::json::object()).value("status", "") == "ok")
        return std::nullopt;
    return othersPresent(status, sandbox);
}

std::optional<std::string> othersPresent(const nlohmann::json& status, sim::Sandbox& sandbox)
{
    const std::size_t others = foreignIDs(status, sandbox).size();
    if (others == 0)
        return std::nullopt;
    return std::to_string(others) + " runners of other machines on this host are in the way";
}

std::vector<pid_t> waitForListener(sim::Sandbox& sandbox, const std::string& runner)
{
    const fs::path listener = sandbox.runnerFolder(runner) / "bin" / "Runner.Listener";
    std::vector<pid_t> listeners;
    // The predicate stores each poll's list, so the processes returned are those that ended the
    // wait, without a second lookup in which one might have gone.
    sim::pollUntil(patience, [&] { return !(listeners = corvane::e2e::processesRunning(listener)).empty(); });
    return listeners;
}

} // namespace corvane::ctl::e2e
