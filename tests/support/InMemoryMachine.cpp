/*
 * Hands a coordinator collaborators that share this machine's files, processes and scripted
 * services, so a removal shows up in later discovery and measuring, and builds runner service
 * labels.
 */
#include "InMemoryMachine.h"

#include <algorithm>

namespace corvane::testing {

CoordinatorCollaborators InMemoryMachine::collaborators(const std::filesystem::path& home) const
{
    CoordinatorCollaborators c;
    c.discovery = makeRunnerDiscovery(files, processes);
    c.diskMeasurer = makeDiskUsageMeasurer(files);
    c.fileReader = files;
    c.processTable = processes;
    c.gitHubClient = gitHub;
    c.commandRunner = commands;
    c.fileRemover = remover;
    c.launchAgentsDirectory = launchAgentsOf(home);
    c.homeDirectory = home;
    c.launchctlURL = "/bin/launchctl";
    return c;
}

std::string InMemoryMachine::launchAgentLabel(const std::string& repo, const std::string& name)
{
    std::string slug = repo.empty() ? "octo" : repo;
    // "octo-org/build-tools" with name "r1" gives "actions.runner.octo-org-build-tools.r1".
    std::replace(slug.begin(), slug.end(), '/', '-');
    return "actions.runner." + slug + "." + name;
}

} // namespace corvane::testing
