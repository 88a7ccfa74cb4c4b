/*
 * Collects the figures of the refresh benchmarks as they are reported and judges them against
 * fixed targets at the end. ReportRuns files one set of figures per benchmark under its name;
 * figures looks them up by step and shape, and the print methods turn them into lines with a
 * verdict. printTargets must therefore come after the benchmarks have run. A target whose
 * benchmark did not run is printed as such and counts as met, so a filtered run can still succeed.
 */
#include "RefreshTargets.h"

#include <cstdio>

#include <unistd.h>

namespace corvane::bench {
namespace {

// A rebuild that grew by more than this beyond the linear factor is worse than linear.
constexpr double linearTolerance = 1.3;

// Hands `met` back unchanged, so that a caller can print a line and fold its verdict into the
// result in one step.
bool report(const std::string& what, double measured, const char* unit, const std::string& target, bool met)
{
    std::printf("  %-70s %9.3f %-2s  target %-22s %s\n", what.c_str(), measured, unit, target.c_str(), met ? "met" : "MISSED");
    return met;
}

void reportNotRun(const std::string& what)
{
    std::printf("  %-70s %12s  (not run)\n", what.c_str(), "");
}

std::string described(const MachineShape& shape)
{
    return std::to_string(shape.runners) + " runners, " + std::to_string(shape.processes) + " processes, "
        + (shape.liveTable ? "live" : "fixed") + " table";
}

} // namespace

// The live flag varies slowest, so all four fixed machines come before the live ones; within each
// table the order is 10 and 50 runners at 1000 processes, then at 3000.
std::vector<MachineShape> refreshShapes()
{
    std::vector<MachineShape> shapes;
    for (bool live : {false, true})
        for (int processes : {1000, 3000})
            for (int runners : {10, 50})
                shapes.push_back({runners, processes, live});
    return shapes;
}

TargetReporter::TargetReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

// The library calls this as results come in, and with repetitions it passes the single runs and
// their aggregates alike. Only the median is kept then; an unrepeated run is stored as it is.
void TargetReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        const bool repeated = run.repetitions > 1;
        if (repeated && !(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
            continue;
        auto counter = [&](const char* name) {
            auto found = run.counters.find(name);
            // A run without the counter reads as zero.
            return found == run.counters.end() ? 0.0 : found->second.value;
        };
        std::string name = run.run_name.str();
        // UseManualTime makes the library append this suffix. Without it the name is the step and
        // MachineShape::name, as in "rebuild/fixed/10_runners/1000_processes", which is the key
        // figures asks for.
        if (const std::string suffix = "/manual_time"; name.ends_with(suffix))
            name.resize(name.size() - suffix.size());
        // The adjusted time is per iteration and in the benchmark's own unit, so the Ms fields
        // rely on registerAll asking for milliseconds.
        figures_[name] = {run.GetAdjustedRealTime(), counter("ui_ms"), counter("background_ms")};
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<TargetReporter::Figures> TargetReporter::figures(const char* step, const MachineShape& shape) const
{
    auto found = figures_.find(std::string(step) + "/" + shape.name());
    return found == figures_.end() ? std::nullopt : std::optional(found->second);
}

bool TargetReporter::printLightRefresh(const MachineShape& shape) const
{
    const std::string what = "light refresh, " + described(shape);
    auto light = figures(refreshStepNames::lightRefresh, shape);
    if (!light) {
        reportNotRun(what);
        return true;
    }
    // Two limits apply: wall time for the whole refresh and CPU time for the user-interface
    // thread. The background and rebuild lines below are for information and cannot fail.
    bool met = report(what + ": total", light->wallMs, "ms", "<= 10 ms", light->wallMs <= 10);
    met &= report("  of it on the user-interface thread (CPU)", light->uiMs, "ms", "<= 2 ms", light->uiMs <= 2);
    std::printf("  %-70s %9.3f ms\n", "  on background threads (CPU)", light->backgroundMs);
    if (auto rebuild = figures(refreshStepNames::rebuild, shape))
        std::printf("  %-70s %9.3f ms\n", "  rebuildSnapshots alone", rebuild->wallMs);
    return met;
}

// `factor` is how many times larger `to` is than `from` in the one dimension that changes: 5 for
// 10 to 50 runners, 3 for 1000 to 3000 processes.
bool TargetReporter::printLinearity(const MachineShape& from, const MachineShape& to, double factor) const
{
    const std::string what = std::string("rebuild growth, ") + (from.liveTable ? "live" : "fixed") + " table, "
        + std::to_string(from.runners) + "/" + std::to_string(from.processes) + " -> " + std::to_string(to.runners) + "/"
        + std::to_string(to.processes) + " runners/processes";
    auto before = figures(refreshStepNames::rebuild, from), after = figures(refreshStepNames::rebuild, to);
    if (!before || !after) {
        reportNotRun(what);
        return true;
    }
    char target[48];
    // The 30% is plain text here and has to be changed together with linearTolerance.
    std::snprintf(target, sizeof target, "<= %.0fx (linear) +30%%", factor);
    const double growth = after->wallMs / before->wallMs;
    // For a factor of 5 the limit is 5 * 1.3 = 6.5: a rebuild going from 0.2 to 1.2 ms grew
    // sixfold and passes.
    return report(what, growth, "x", target, growth <= factor * linearTolerance);
}

bool TargetReporter::printFullRefresh(const MachineShape& shape) const
{
    const std::string what = "full refresh, " + described(shape) + ": user-interface thread";
    auto full = figures(refreshStepNames::fullRefresh, shape);
    if (!full) {
        reportNotRun(what);
        return true;
    }
    // Two rebuilds and the GitHub pass's re-sort: the light refresh's budget twice.
    bool met = report(what, full->uiMs, "ms", "<= 4 ms (2 rebuilds)", full->uiMs <= 4);
    // Wall time has no target, since the scripted services answer without the delay of real ones.
    std::printf("  %-70s %9.3f ms\n", "  total (wall; scripted launchctl and gh answer at once)", full->wallMs);
    std::printf("  %-70s %9.3f ms\n", "  on background threads (CPU)", full->backgroundMs);
    return met;
}

// The closed popover's schedule: eleven light refreshes and one full refresh a minute.
bool TargetReporter::printRefreshMinute(const MachineShape& shape) const
{
    const std::string what = "refresh CPU, closed popover's schedule, " + described(shape);
    auto light = figures(refreshStepNames::lightRefresh, shape), full = figures(refreshStepNames::fullRefresh, shape);
    if (!light || !full) {
        reportNotRun(what);
        return true;
    }
    // CPU time of both kinds of thread, not wall time. With 8 ms per light refresh and 12 ms per
    // full one this is 11 * 8 + 12 = 100 ms a minute, or 0.17 % of a core; the limit of 0.25 %
    // equals 150 ms.
    const double cpuMs = 11 * (light->uiMs + light->backgroundMs) + full->uiMs + full->backgroundMs;
    const double percent = cpuMs / 60'000 * 100;
    return report(what, percent, "%", "<= 0.25 % of a core", percent <= 0.25);
}

// Each check runs even after a miss, because `&=` does not skip its right side, so the table is
// always printed in full.
bool TargetReporter::printTargets() const
{
    std::printf("\nRefresh targets (figures: the benchmarks' %s)\n", "means, or medians when repeated");
    bool met = true;
    for (bool live : {false, true}) {
        met &= printLightRefresh({10, 1000, live});
        met &= printFullRefresh({10, 1000, live});
        met &= printRefreshMinute({10, 1000, live});
    }
    for (bool live : {false, true}) {
        met &= printLinearity({10, 1000, live}, {50, 1000, live}, 5);
        met &= printLinearity({10, 3000, live}, {50, 3000, live}, 5);
        met &= printLinearity({10, 1000, live}, {10, 3000, live}, 3);
        met &= printLinearity({50, 1000, live}, {50, 3000, live}, 3);
    }
    std::printf("\n%s\n", met ? "all refresh targets met" : "some refresh targets MISSED");
    return met;
}

} // namespace corvane::bench
