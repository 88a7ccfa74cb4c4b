#pragma once

#include "model/CoordinatorCollaborators.h"

#include <memory>

namespace corvane {

class PlatformPaths;
class SettingsStore;

// The coordinator's collaborators as the application runs them: the live reader, process table,
// discovery, disk measurer, command runner, gh client (CORVANE_GH) and file remover, the
// launch-agents folder and launchctl (CORVANE_LAUNCHCTL) from the platform paths, and providers
// that read the added folders and the stuck threshold from `settings` at every call (the clock is
// the coordinator's default). The providers keep `settings` alive. Widget-free, so the
// application and the CLI build alike.
CoordinatorCollaborators applicationCollaborators(const PlatformPaths& paths,
                                                  std::shared_ptr<const SettingsStore> settings);

} // namespace corvane
