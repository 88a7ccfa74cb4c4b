#include "AppCollaborators.h"

#include "PlatformPaths.h"
#include "SettingsStore.h"
#include "model/LiveCollaborators.h"

namespace corvane {

CoordinatorCollaborators applicationCollaborators(const PlatformPaths& paths,
                                                  std::shared_ptr<const SettingsStore> settings)
{
    CoordinatorCollaborators collaborators = liveCollaborators(LivePlaces{
        .homeDirectory = paths.homeDirectory(),
        .launchAgentsDirectory = paths.launchAgentsDirectory(),
        .launchctlURL = paths.launchctlProgram(),
        .ghOverride = paths.ghOverride(),
    });
    collaborators.userAddedRootsProvider = [settings] { return settings->userAddedRootURLs(); };
    collaborators.stuckThresholdHours = [settings] { return settings->stuckThresholdHours(); };
    return collaborators;
}

} // namespace corvane
