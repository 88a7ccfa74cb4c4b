#pragma once

#include "ViewTestMachine.h"

#include <functional>
#include <string>
#include <vector>

namespace corvane {
class PopoverRootView;
class PopoverWindow;
}

namespace corvane::screenshots {

// One picture: how the machine looks, and what the user did before it was taken.
struct Scenario {
    std::string name;
    std::function<void(testing::ViewTestMachine&)> setUp;
    std::function<void(testing::ViewTestMachine&, PopoverRootView&)> act = {};
    bool welcome = false; // the first-run flag is not stored yet
    bool settleAfterAct = true; // false: the picture is taken before anything queued runs
};

std::vector<Scenario> scenarios();

// Lays out the scenario's machine, opens the popover the way the application's tray item does,
// lets the user act, and hands the shown window to `look`. False when no window opened.
bool showScenario(const Scenario& scenario, const std::function<void(PopoverWindow&)>& look);

} // namespace corvane::screenshots
