#pragma once

#include "Scenario.h"

namespace corvane::bench {

// Ten idle runners under their services across three repositories, where nothing changes while
// Corvane or corvanectl watches.
sim::ScenarioSpec stillMachine();

} // namespace corvane::bench
