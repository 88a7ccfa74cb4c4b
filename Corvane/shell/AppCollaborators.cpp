#include "AppCollaborators.h"

#include "PlatformPaths.h"
#include "SettingsStore.h"
#include "model/LiveCollaborators.h"

#include <chrono>
#include <utility>

namespace corvane {

CoordinatorCollaborators applicationCollaborators(const PlatformPaths& paths,
                                                  std::shared_ptr<const SettingsStore> settings,
                                                  std::function<Date()> nowProvider)
{
    CoordinatorCollaborators collaborators = liveCollaborators(LivePlaces{
        .homeDirectory = paths.homeDirectory(),
        .launchAgentsDirectory = paths.launchAgentsDirectory(),
        .launchctlURL = paths.launchctlProgram(),
        .ghOverride = paths.ghOverride(),
    });
    collaborators.userAddedRootsProvider = [settings] { return settings->userAddedRootURLs(); };
    collaborators.stuckThresholdHours = [settings] { return settings->stuckThresholdHours(); };
    collaborators.nowProvider = nowProvider ? std::move(nowProvider) : [] { return std::chrono::system_clock::now(); };
    return collaborators;
}

} // namespace corvane
