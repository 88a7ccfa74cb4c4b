/*
 * Fills one scenario value in a loop and returns it; only the name and repository differ from
 * runner to runner.
 */
#include "StillMachine.h"

#include <string>

namespace corvane::bench {

sim::ScenarioSpec stillMachine(sim::ServiceManager manager)
{
    sim::ScenarioSpec spec{"still", "ten idle runners under their services; nothing changes", {}, {}, true, {}, manager};
    const char* repositories[] = {"octo-org/build-tools", "octo-org/web-app", "acme/ios-app"};
    for (int i = 0; i < 10; ++i) {
        sim::RunnerSpec runner;
        runner.name = "idle-" + std::to_string(i + 1);
        // Taken in turn: i = 0, 3, 6 and 9 share the first repository, so the split is 4, 3 and 3.
        runner.repo = repositories[i % 3];
        spec.runners.push_back(runner);
    }
    return spec;
}

} // namespace corvane::bench
