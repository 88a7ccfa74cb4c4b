/*
 * Takes the live collaborators for the given paths and sets the settings and clock providers on
 * top.
 */
#include "ApplicationCollaborators.h"

#include "PlatformPaths.h"
#include "SettingsStore.h"
#include "model/LiveCollaborators.h"

#include <chrono>

namespace corvane::ctl {

CoordinatorCollaborators applicationCollaborators(const PlatformPaths& paths,
                                                  std::shared_ptr<const SettingsStore> settings)
{
    CoordinatorCollaborators collaborators = liveCollaborators(
        LivePlaces{paths.homeDirectory(), paths.launchAgentsDirectory(), paths.launchctlProgram(), paths.ghOverride()});
    // These assignments must follow the liveCollaborators call, whose result initializes the whole
    // struct. Each settings lambda holds its own shared_ptr copy, and none captures paths.
    collaborators.userAddedRootsProvider = [settings] { return settings->userAddedRootURLs(); };
    collaborators.stuckThresholdHours = [settings] { return settings->stuckThresholdHours(); };
    collaborators.nowProvider = [] { return std::chrono::system_clock::now(); };
    return collaborators;
}

} // namespace corvane::ctl
