#include "model/LiveCollaborators.h"

#include "filesystem/SystemFileSystemReader.h"
#include "model/FileRemoving.h"
#include "services/LiveCommandRunner.h"
#include "services/LiveFileRemover.h"
#include "services/LiveGitHubClient.h"
#include "services/LiveProcessTable.h"
#include "services/RegistrationSetAside.h"
#include "services/Trash.h"
#include "services/UserAccounts.h"

namespace corvane {
namespace {

// The live remover behind the coordinator's door.
class LiveFileRemoving : public FileRemoving {
public:
    std::int64_t deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const override
    {
        return remover_.deleteCleanupItem(input, fileReader);
    }
    void trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const override
    {
        remover_.trashRunnerFolder(input, fileReader);
    }
    std::optional<TrashFailure> trashUnusableFor(const std::filesystem::path& folder) const override
    {
        return corvane::trashUnusableFor(folder);
    }
    bool setAsideRegistration(const std::filesystem::path& runnerRoot) const override
    {
        return RegistrationSetAside::setAside(runnerRoot);
    }
    bool putBackRegistration(const std::filesystem::path& runnerRoot) const override
    {
        return RegistrationSetAside::putBack(runnerRoot);
    }
    void discardSetAsideRegistration(const std::filesystem::path& runnerRoot) const override
    {
        RegistrationSetAside::discard(runnerRoot);
    }

private:
    LiveFileRemover remover_;
};

} // namespace

CoordinatorCollaborators liveCollaborators(const LivePlaces& places, std::shared_ptr<CommandRunning> commandRunner)
{
    auto fileReader = std::make_shared<const SystemFileSystemReader>();
    auto processTable = std::make_shared<const LiveProcessTable>();
    if (!commandRunner)
        commandRunner = std::make_shared<LiveCommandRunner>();
    CoordinatorCollaborators c;
    c.discovery = makeRunnerDiscovery(fileReader, processTable);
    c.diskMeasurer = makeDiskUsageMeasurer(fileReader);
    c.fileReader = fileReader;
    c.processTable = processTable;
    c.gitHubClient = std::make_shared<LiveGitHubClient>(commandRunner, fileReader, places.gh);
    c.commandRunner = commandRunner;
    c.fileRemover = std::make_shared<const LiveFileRemoving>();
    c.launchAgentsDirectory = places.launchAgentsDirectory;
    c.homeDirectory = places.homeDirectory;
    c.launchctlURL = places.launchctlURL;
    if (places.systemd)
        c.serviceManager = std::make_shared<const SystemdServiceManager>(*places.systemd, processTable->currentUserID(),
                                                                         UserAccounts::userIDNamed);
    return c;
}

} // namespace corvane
