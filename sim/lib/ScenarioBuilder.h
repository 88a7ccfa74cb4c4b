#pragma once

#include "Scenario.h"
#include "SandboxPaths.h"

#include <filesystem>

namespace corvane::sim {

// Lays out a whole simulated machine for `spec` in `target`, which must be missing or empty: the
// sandbox's programs (links or copies of `simProgram`, the built corvane-sim), the home with its
// launch agents and the application's settings, the runner folders, the simulated GitHub, and the
// marker that records what booting starts. Starts nothing. Throws SimError.
SandboxPaths buildScenario(const std::filesystem::path& target, const ScenarioSpec& spec, const std::filesystem::path& simProgram);

} // namespace corvane::sim
