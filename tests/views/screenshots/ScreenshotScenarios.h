#pragma once

#include "ViewTestMachine.h"

#include <functional>
#include <string>
#include <vector>

namespace corvane {
class PopoverRootView;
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

} // namespace corvane::screenshots
