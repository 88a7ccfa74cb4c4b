/*
 * Assembles the coordinator's collaborators from two sources: the platform paths for folders,
 * programs and the cache file, and the settings store for values read on demand. The live set is
 * built first from the places; the platform texts, the disk-usage store and the settings providers
 * are then assigned on top, so those steps must come after it.
 */
#include "shell/AppCollaborators.h"

#include "model/LiveCollaborators.h"
#include "platform/PlatformPaths.h"
#include "services/DiskUsageCacheStore.h"
#include "shell/SettingsStore.h"

#include <utility>

namespace corvane {

namespace {

std::optional<SystemdPlaces> systemdPlaces(const PlatformPaths& paths)
{
    // Under another service manager the optional stays empty and systemd's places are not asked
    // for.
    if (paths.serviceManager() != ServiceManagerKind::systemd)
        return std::nullopt;
    return paths.systemdPlaces();
}

} // namespace

LivePlaces livePlaces(const PlatformPaths& paths)
{
    return LivePlaces{
        .homeDirectory = paths.homeDirectory(),
        .launchAgentsDirectory = paths.launchAgentsDirectory(),
        .launchctlURL = paths.launchctlProgram(),
        .gh = {paths.ghSearchPlaces(), paths.ghOverride()},
        .systemd = systemdPlaces(paths),
    };
}

void readProvidersFromSettings(CoordinatorCollaborators& collaborators, std::shared_ptr<const SettingsStore> settings)
{
    // Each lambda holds its own shared_ptr, and nothing is cached between calls, so a changed
    // setting counts from the next call on.
    collaborators.userAddedRootsProvider = [settings] { return settings->userAddedRootURLs(); };
    collaborators.stuckThresholdHours = [settings] { return settings->stuckThresholdHours(); };
}

CoordinatorCollaborators applicationCollaborators(const PlatformPaths& paths,
                                                  std::shared_ptr<const SettingsStore> settings)
{
    CoordinatorCollaborators collaborators = liveCollaborators(livePlaces(paths));
    collaborators.platformTexts = paths.platformTexts();
    collaborators.diskUsageStore = std::make_shared<const DiskUsageCacheStore>(paths.diskUsageCacheFile());
    readProvidersFromSettings(collaborators, std::move(settings));
    return collaborators;
}

} // namespace corvane
