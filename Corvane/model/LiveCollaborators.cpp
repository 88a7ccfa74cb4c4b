/*
 * Assembles the services the coordinator works with on a real machine. One file reader and one
 * process table are created and shared by the services that need them, and the caller's places
 * supply the paths.
 */
#include "model/LiveCollaborators.h"

#include "filesystem/SystemFileSystemReader.h"
#include "services/LiveCommandRunner.h"
#include "services/LiveFileRemover.h"
#include "services/LiveGitHubClient.h"
#include "services/LiveProcessTable.h"
#include "services/UserAccounts.h"

namespace corvane {

CoordinatorCollaborators liveCollaborators(const LivePlaces& places, std::shared_ptr<CommandRunning> commandRunner)
{
    auto fileReader = std::make_shared<const SystemFileSystemReader>();
    auto processTable = std::make_shared<const LiveProcessTable>();
    // Settled before the GitHub client is built, because the client receives this same runner.
    if (!commandRunner)
        commandRunner = std::make_shared<LiveCommandRunner>();
    CoordinatorCollaborators c;
    c.discovery = makeRunnerDiscovery(fileReader, processTable);
    c.diskMeasurer = makeDiskUsageMeasurer(fileReader);
    c.fileReader = fileReader;
    c.processTable = processTable;
    c.gitHubClient = std::make_shared<LiveGitHubClient>(commandRunner, fileReader, places.gh);
    c.commandRunner = commandRunner;
    c.fileRemover = std::make_shared<const LiveFileRemover>();
    c.launchAgentsDirectory = places.launchAgentsDirectory;
    c.homeDirectory = places.homeDirectory;
    c.launchctlURL = places.launchctlURL;
    // Without systemd places the field stays as the struct initialises it; the coordinator's
    // constructor later passes the whole struct through withDefaults.
    if (places.systemd)
        c.serviceManager = std::make_shared<const SystemdServiceManager>(*places.systemd, processTable->currentUserID(),
                                                                         UserAccounts::userIDNamed);
    return c;
}

} // namespace corvane
