#pragma once

#include "model/CoordinatorCollaborators.h"

#include <memory>

namespace corvane {
class PlatformPaths;
class SettingsStore;
} // namespace corvane

namespace corvane::ctl {

// The coordinator's collaborators exactly as the application builds them: the live services over
// the machine's places with their overrides (CORVANE_LAUNCHCTL, CORVANE_GH, HOME), providers that
// read the user's settings at every call, and the system clock. The providers keep `settings` alive.
CoordinatorCollaborators applicationCollaborators(const PlatformPaths& paths,
                                                  std::shared_ptr<const SettingsStore> settings);

} // namespace corvane::ctl
