// Lays out the simulated machine bench/idle-cost runs the application on: a scenario of the
// simulator by name, or "still": ten idle runners under their services across three repositories,
// where nothing changes while the application watches (the machine for counting redraws), or
// "systemd-still": the same ten as systemd units.
// Usage: corvane-idle-machine SCENARIO DIR
#include "Sandbox.h"
#include "Scenario.h"
#include "SimError.h"
#include "StillMachine.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCENARIO|still DIR\n", argv[0]);
        return 2;
    }
    try {
        const std::string name = argv[1];
        const auto spec = name == "still"           ? corvane::bench::stillMachine()
                        : name == "systemd-still" ? corvane::bench::stillMachine(corvane::sim::ServiceManager::systemd)
                                                  : corvane::sim::scenarioNamed(name);
        corvane::sim::Sandbox::build(argv[2], spec, CORVANE_SIM_PROGRAM);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
