#pragma once

#include "SandboxPaths.h"
#include "Scenario.h"
#include "SystemdRunnerUnit.h"

#include <filesystem>
#include <string>

namespace corvane::sim {

// A runner's unit on a systemd machine being built, as `sudo ./svc.sh install USER` leaves it (the
// unit from the folder's template in the machine's system units, mode 664, runsvc.sh copied,
// ".service" naming it; enabled in multi-user.target.wants when the runner's service is loaded),
// or as a user writes one by hand in ~/.config/systemd/user. A unit whose start must fail lacks
// its program. The unit's name.
std::string installSystemdUnit(const SandboxPaths& sandbox, const RunnerSpec& runner, const SystemdUnitName& name,
                               const std::filesystem::path& root, const std::string& user);

} // namespace corvane::sim
