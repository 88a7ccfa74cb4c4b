#pragma once

#include "Scenario.h"

namespace corvane::bench {

// Ten idle runners under their services across three repositories, where nothing changes while
// Corvane or corvanectl watches; launch agents, or systemd units.
sim::ScenarioSpec stillMachine(sim::ServiceManager manager = sim::ServiceManager::launchd);

} // namespace corvane::bench
