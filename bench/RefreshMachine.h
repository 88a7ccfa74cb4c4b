#pragma once

#include "ProcessCrowd.h"
#include "TemporaryFolder.h"

#include "common/Date.h"
#include "discovery/DiscoveredRunner.h"
#include "process/ProcessInfoSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane {
class PopoverViewModel;
class RunnerDiscovery;
namespace testing {
class FixedProcessTable;
class ScriptedCommandRunner;
class ScriptedGitHubClient;
} // namespace testing
} // namespace corvane

namespace corvane::bench {

// How large a machine the coordinator refreshes, and whose process table it reads.
struct MachineShape {
    int runners = 10;
    int processes = 1000;
    bool liveTable = false; // false: a fixed table of exactly `processes` entries

    std::string name() const;
    bool operator==(const MachineShape&) const = default;
};

// A coordinator over real runner folders in a temporary home (launch agents, ".runner", logs),
// a scripted launchctl and GitHub that list every runner as running and registered, and either a
// fixed process table or the live one, crowded up to the wanted size with sleeping processes and
// with real listener and worker processes in the runner folders. A quarter of the runners are
// busy. The clock is manual.
class RefreshMachine {
public:
    explicit RefreshMachine(MachineShape shape);
    ~RefreshMachine();
    RefreshMachine(const RefreshMachine&) = delete;
    RefreshMachine& operator=(const RefreshMachine&) = delete;

    const MachineShape& shape() const { return shape_; }
    PopoverViewModel& viewModel() { return *viewModel_; }
    Date now() const { return *clock_; }
    void advance(double seconds);
    // Gives every job process of the fixed table more CPU time, so busy runners change as live ones do.
    void workOneTick();

    // The two halves of a light refresh's background task, for timing them alone.
    std::vector<ProcessInfoSnapshot> listProcesses() const;
    std::vector<DiscoveredRunner> discover(const std::vector<ProcessInfoSnapshot>& processes) const;

private:
    struct Runner {
        std::string name;
        std::string repository;
        std::filesystem::path root;
        std::string label;
        std::int64_t agentID = 0;
        bool busy = false;
    };

    void layOutRunner(const Runner& runner) const;
    // Each gives the service pid per runner, as launchctl is to report it.
    std::vector<std::int32_t> startLiveProcesses();
    std::vector<std::int32_t> layOutFixedProcesses();
    void scriptServices(const std::vector<std::int32_t>& servicePIDs);
    void makeViewModel();

    MachineShape shape_;
    testing::TemporaryFolder home_;
    std::vector<Runner> runners_;
    std::shared_ptr<Date> clock_;
    std::shared_ptr<const ProcessTableReading> table_;
    std::shared_ptr<testing::FixedProcessTable> fixedTable_;
    std::vector<ProcessInfoSnapshot> fixedProcesses_;
    std::shared_ptr<const RunnerDiscovery> discovery_;
    std::shared_ptr<testing::ScriptedCommandRunner> launchctl_;
    std::shared_ptr<testing::ScriptedGitHubClient> gitHub_;
    std::unique_ptr<ProcessCrowd> crowd_;
    std::unique_ptr<PopoverViewModel> viewModel_;
};

} // namespace corvane::bench
