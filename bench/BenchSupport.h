#pragma once

#include <string>
#include <vector>

namespace corvane::bench {

// Wall-clock and CPU time of one run; CPU counts every thread of the process measured.
struct Cost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

struct CommandRun {
    Cost cost;
    // Of cost.cpuSeconds: the command's own, and its children's it waited for (on a real machine
    // launchctl's and gh's own cost, say).
    double ownCPUSeconds = 0;
    double childrenCPUSeconds = 0;
    std::string output;
    bool succeeded = false;
};

// Runs a command (no shell) with its standard output captured; its cost is read from wait4, the
// split between it and its children from /proc while it is a zombie (in clock ticks, 10 ms).
CommandRun runCommand(const std::vector<std::string>& argv);

double processCPUSeconds();
double wallSeconds();

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

// The median wall and the median CPU time of the runs, each taken separately.
Cost medianCost(const std::vector<Cost>& costs);

// Prints "name  measured  target  met/missed" and answers whether the target was met.
bool reportRatio(const std::string& name, double measured, const std::string& targetText, bool met);

} // namespace corvane::bench
