// The runner's service script ("svc.sh install|uninstall|start|stop|status"), reached through the
// svc.sh wrapper in each runner folder: install writes the launch agent and ".service", uninstall
// boots the service out and deletes both.

#include "LaunchdClient.h"
#include "RunnerService.h"
#include "ServiceStatus.h"
#include "SimError.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::sim {

namespace {

int install(const SandboxPaths& sandbox, const fs::path& root)
{
    // This call does all the work and the lines below only report it, so nothing is printed when
    // it throws.
    RunnerService service = installRunnerService(sandbox, root);
    std::printf("Creating launch runner in %s\n", service.plist.c_str());
    std::printf("Creating %s\n", (sandbox.home() / "Library" / "Logs" / service.label).c_str());
    std::printf("Creating %s\n", service.plist.c_str());
    std::printf("Creating .service\nsvc install complete\n");
    return 0;
}

// Turns a SimError into an answer shaped like a refusal, with "ok" false and the text in "detail",
// so that callers have one field to test.
json ask(const SandboxPaths& sandbox, const json& request)
{
    try {
        return launchdRequest(sandbox, request, std::chrono::seconds(25));
    } catch (const SimError& error) {
        return {{"ok", false}, {"detail", error.what()}};
    }
}

// A negative answer, also one that ask made from a SimError, prints "Not running" and still gives
// 0, so uninstall can go on without checking.
int stop(const SandboxPaths& sandbox, const RunnerService& service)
{
    json answer = ask(sandbox, {{"op", "bootout"}, {"label", service.label}});
    std::printf("%s\n", answer.value("ok", false) ? ("Stopped " + service.label).c_str() : "Not running");
    return 0;
}

int uninstall(const SandboxPaths& sandbox, const fs::path& root)
{
    // The label is the plist's file name without its last extension: com.example.agent.plist gives
    // com.example.agent. With no installed plist it is empty, and the runner's configuration is
    // tried instead.
    std::string label = installedPlist(root).value_or(fs::path()).stem().string();
    if (label.empty()) {
        try {
            label = runnerServiceFor(sandbox, root).label;
        } catch (const SimError&) {
            // Neither installed nor configured: nothing to stop.
        }
    }
    std::printf("uninstalling %s\n", label.c_str());
    // The service is booted out before its files go. stop reads only the label, so the plist stays
    // empty here.
    if (!label.empty())
        stop(sandbox, {label, {}});
    removeRunnerServiceFiles(sandbox, root);
    return 0;
}

// Unlike stop, a refused request counts as a failure here: its detail goes to stderr and the exit
// status is 1.
int start(const SandboxPaths& sandbox, const RunnerService& service)
{
    json answer = ask(sandbox, {{"op", "bootstrap"}, {"plist", service.plist.string()}});
    if (!answer.value("ok", false)) {
        std::fprintf(stderr, "Failed to start %s: %s\n", service.label.c_str(), answer.value("detail", "").c_str());
        return 1;
    }
    std::printf("Started %s\n", service.label.c_str());
    return 0;
}

int status(const SandboxPaths& sandbox, const RunnerService& service)
{
    std::printf("%s\n", service.label.c_str());
    // Reads the record the supervisor publishes and does not ask launchd. No record gives "Not
    // loaded"; one with running unset, as during the pause before a restart, gives "Stopped".
    auto record = readServiceStatus(sandbox, ::getuid(), service.label);
    std::printf("%s\n", !record ? "Not loaded" : record->running ? "Started" : "Stopped");
    return 0;
}

} // namespace

int svcMain(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "Usage: ./svc.sh [install, start, stop, status, uninstall]\n");
        return 1;
    }
    try {
        SandboxPaths sandbox = SandboxPaths::ofCurrentProgram();
        fs::path root = args[0];
        // Checked before the commands run, since install and uninstall change files for this
        // folder.
        sandbox.requireInside(root, "the runner folder");
        const std::string& command = args[1];
        if (command == "install")
            return install(sandbox, root);
        if (command == "uninstall")
            return uninstall(sandbox, root);
        // install and uninstall are dispatched before this lookup: uninstall has to work for a
        // runner without a configuration, where the lookup throws, and catches that error itself.
        RunnerService service = runnerServiceFor(sandbox, root);
        if (command == "start")
            return start(sandbox, service);
        if (command == "stop")
            return stop(sandbox, service);
        if (command == "status")
            return status(sandbox, service);
        std::fprintf(stderr, "Usage: ./svc.sh [install, start, stop, status, uninstall]\n");
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
