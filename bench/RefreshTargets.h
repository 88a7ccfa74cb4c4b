#pragma once

#include "RefreshMachine.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::bench {

namespace refreshStepNames {
inline constexpr const char* rebuild = "rebuild";
inline constexpr const char* listProcesses = "list_processes";
inline constexpr const char* discover = "discover";
inline constexpr const char* lightRefresh = "light_refresh";
inline constexpr const char* fullRefresh = "full_refresh";
} // namespace refreshStepNames

// 10 and 50 runners with 1,000 and 3,000 processes, on the fixed table and then on the live one.
std::vector<MachineShape> refreshShapes();

// Google Benchmark's console output, keeping each benchmark's figures (the median when it was
// repeated) to print them beside their targets at the end.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    TargetReporter(); // in colour only on a terminal
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints every target with its figure; true when each one that was measured was met.
    bool printTargets() const;

private:
    struct Figures {
        double wallMs = 0;
        double uiMs = 0;
        double backgroundMs = 0;
    };
    std::optional<Figures> figures(const char* step, const MachineShape& shape) const;
    bool printLightRefresh(const MachineShape& shape) const;
    bool printLinearity(const MachineShape& from, const MachineShape& to, double factor) const;
    bool printFullRefresh(const MachineShape& shape) const;
    bool printRefreshMinute(const MachineShape& shape) const;

    std::map<std::string, Figures> figures_;
};

} // namespace corvane::bench
