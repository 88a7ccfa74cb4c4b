#pragma once

#include "E2eSupport.h"
#include "SecretFileWatch.h"
#include "model/PopoverViewModel.h"
#include "process/ProcessesInsideFolder.h"
#include "services/CommandRunning.h"
#include "services/LiveProcessTable.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::e2e {

// Runs every command with the live runner and keeps each spec, so a test can read exactly what
// the children were given (the time-out as planned, before any scaling).
class RecordingCommandRunner : public CommandRunning {
public:
    RecordingCommandRunner();
    QCoro::Task<CommandResult> run(CommandSpec spec) override;
    const std::vector<CommandSpec>& received() const { return received_; }
    // Every time-out is multiplied by this, so a hang costs a test seconds, not minutes.
    void scaleTimeouts(double scale) { timeoutScale_ = scale; }

private:
    std::shared_ptr<CommandRunning> live_;
    std::vector<CommandSpec> received_;
    double timeoutScale_ = 1;
};

struct MachineOptions {
    bool ghInstalled = true; // false: the gh the application is pointed at does not exist
    double timeoutScale = 1; // of every command's time-out
    // Called last, before the coordinator is made: a fault test puts its own seams in here.
    std::function<void(CoordinatorCollaborators&, sim::Sandbox&)> adjust = nullptr;
};

// The live process table of this machine as the simulated machine's own: runner listeners and
// workers of other sandboxes (tests running side by side) are left out, so discovery and the
// sampler see only this machine's runners. Every other process is reported as it is.
class SandboxProcessTable : public ProcessTableReading {
public:
    explicit SandboxProcessTable(std::filesystem::path sandboxRoot);
    std::uint32_t currentUserID() const override { return live_.currentUserID(); }
    std::vector<ProcessInfoSnapshot> listProcesses() const override;
    // As the machine's own table answers: a process working in this sandbox's folder is found
    // whatever it is.
    ProcessesInsideFolder processesWorkingInside(const FileIdentity& folder) const override
    {
        return live_.processesWorkingInside(folder);
    }

private:
    LiveProcessTable live_;
    std::string prefix_;
};

// The coordinator over the live services on a booted simulated machine, as the application runs
// it there: the sandbox's home, launch agents, launchctl and gh, the user-added folders and the
// stuck threshold from the sandbox's settings, the system clock. While it lives, every open of a
// runner's secret file by this process is recorded (when the machine allows watching).
class CoordinatorOnMachine {
public:
    explicit CoordinatorOnMachine(const std::string& scenario, MachineOptions options = {});
    explicit CoordinatorOnMachine(const sim::ScenarioSpec& spec, MachineOptions options = {});
    ~CoordinatorOnMachine();

    PopoverViewModel& viewModel() { return *viewModel_; }
    sim::Sandbox& sandbox() { return *machine_; }

    // The published snapshot of the runner with this name; throws when there is none.
    const RunnerSnapshot& snapshot(const std::string& name) const;
    // A full refresh now; the coordinator's clock runs 15 seconds ahead for each, past the throttle.
    void fullRefresh();
    void lightRefresh();
    void run(QCoro::Task<> task);
    // Full refreshes, a moment apart, until `done` holds; false when it did not within the
    // patience bound.
    bool refreshUntil(const std::function<bool()>& done);

    // What the coordinator publishes, in a line per runner, for failure messages.
    std::string describe() const;

    const std::vector<CommandSpec>& commands() const { return recorder_->received(); }
    // The token values the children were handed in their environment.
    std::vector<std::string> tokensHandedOut() const;
    // Fails the test if this process opened a secret file or a token reached an argument list.
    void expectSecretsKept();

private:
    void start(MachineOptions options);
    // What the shell's settings store would read from the sandbox's settings file, at each call.
    std::vector<std::filesystem::path> userAddedRoots() const;
    double stuckThresholdHours() const;

    ScenarioMachine machine_;
    std::filesystem::path settingsFile_;
    std::shared_ptr<RecordingCommandRunner> recorder_ = std::make_shared<RecordingCommandRunner>();
    std::unique_ptr<SecretFileWatch> watch_;
    std::chrono::seconds clockOffset_{0};
    std::unique_ptr<PopoverViewModel> viewModel_;
};

} // namespace corvane::e2e
