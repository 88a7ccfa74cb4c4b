#pragma once

#include "model/CoordinatorCollaborators.h"

#include <memory>

namespace corvane {

class PlatformPaths;
class SettingsStore;
struct LivePlaces;

// Where the live services find the machine's folders and programs: all from the platform paths
// (systemd's places only where systemd runs the runners).
LivePlaces livePlaces(const PlatformPaths& paths);

// Sets the providers of the added folders and of the stuck threshold to read `settings` at every
// call; they keep `settings` alive.
void readProvidersFromSettings(CoordinatorCollaborators& collaborators, std::shared_ptr<const SettingsStore> settings);

// The coordinator's collaborators as the application runs them: the live reader, process table,
// discovery, disk measurer, command runner, gh client (CORVANE_GH) and file remover, the
// launch-agents folder, launchctl (CORVANE_LAUNCHCTL) and the shared disk-usage cache from the
// platform paths, and the
// providers read from `settings` (the clock is the coordinator's default). Widget-free, so the
// application and the CLI build alike.
CoordinatorCollaborators applicationCollaborators(const PlatformPaths& paths,
                                                  std::shared_ptr<const SettingsStore> settings);

} // namespace corvane
