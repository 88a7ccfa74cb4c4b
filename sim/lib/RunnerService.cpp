/*
 * Installs, finds and removes a runner's launch-agent service purely through files; no request
 * goes to launchd from here. runnerServiceFor derives the label and plist path from the folder's
 * registration, and installRunnerService writes to that path and records it in ".service".
 * installedPlist reads the record back without needing a registration. Removal follows both
 * routes, because either source may be gone by then.
 */
#include "RunnerService.h"

#include "JsonFile.h"
#include "RunnerFiles.h"
#include "ServiceDefinition.h"
#include "SimError.h"

#include <system_error>

namespace fs = std::filesystem;

namespace corvane::sim {

RunnerService runnerServiceFor(const SandboxPaths& sandbox, const fs::path& runnerRoot)
{
    auto registration = readRunnerFile(runnerRoot);
    // A missing registration and a URL that yields no repository end in the same error.
    auto repo = registration ? repoFromGitHubUrl(registration->gitHubUrl) : std::nullopt;
    if (!repo)
        throw SimError("Must run from runner root or install is corrupt");
    std::string label = serviceLabel(*repo, registration->agentName);
    return {label, sandbox.launchAgents() / (label + ".plist")};
}

RunnerService installRunnerService(const SandboxPaths& sandbox, const fs::path& runnerRoot)
{
    sandbox.requireInside(runnerRoot, "the runner folder");
    RunnerService service = runnerServiceFor(sandbox, runnerRoot);
    std::error_code error;
    // An existing plist is refused before anything is written, so a second install cannot replace
    // a service already in place.
    if (fs::exists(service.plist, error))
        throw SimError("error: exists " + service.plist.string());
    fs::path logs = sandbox.home() / "Library" / "Logs" / service.label;
    fs::create_directories(logs, error);
    fs::create_directories(sandbox.launchAgents(), error);
    ServiceDefinition definition;
    definition.label = service.label;
    definition.programArguments = {(runnerRoot / "runsvc.sh").string()};
    definition.workingDirectory = runnerRoot;
    definition.standardOutPath = logs / "stdout.log";
    definition.standardErrorPath = logs / "stderr.log";
    definition.environmentVariables = {{"ACTIONS_RUNNER_SVC", "1"}};
    writeServiceDefinition(service.plist, definition);
    // Comes after the plist, so ".service" does not name a file still to be written.
    writeFileAtomically(runnerRoot / ".service", service.plist.string() + "\n");
    return service;
}

std::optional<fs::path> installedPlist(const fs::path& runnerRoot)
{
    std::error_code error;
    if (!fs::is_regular_file(runnerRoot / ".service", error))
        return std::nullopt;
    std::string text = readTextFile(runnerRoot / ".service");
    // The newline that installing adds would otherwise become part of the path.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return fs::path(text);
}

void removeRunnerServiceFiles(const SandboxPaths& sandbox, const fs::path& runnerRoot)
{
    std::error_code error;
    // ".service" is plain text and could name any path, so its plist is deleted only when it lies
    // in the sandbox.
    if (auto plist = installedPlist(runnerRoot); plist && sandbox.contains(*plist))
        fs::remove(*plist, error);
    try {
        fs::remove(runnerServiceFor(sandbox, runnerRoot).plist, error);
    } catch (const SimError&) {
        // Not configured any more: ".service" named the plist, if there was one.
    }
    // Removed last, as installedPlist above still has to read it.
    fs::remove(runnerRoot / ".service", error);
}

} // namespace corvane::sim
