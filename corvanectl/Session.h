#pragma once

#include "CommandLine.h"
#include "Console.h"
#include "StatusView.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {
class FileSystemReader;
class PopoverViewModel;
} // namespace corvane

namespace corvane::ctl {

namespace ExitStatus {
inline constexpr int success = 0;
// The action ran and ended with an error banner (or a report could not be written).
inline constexpr int actionFailed = 1;
// Usage error, unknown or ambiguous runner, action not offered for the runner, not confirmed.
inline constexpr int refused = 2;
} // namespace ExitStatus

// Runs one invocation against the coordinator, and holds the steps every command is made of.
// Each command refreshes, picks its runners, refuses what the popover would not offer, shows the
// confirmation screen's text, asks, and runs the coordinator's own operation, so preconditions,
// guards and result texts are the popover's. The session must outlive the task run() returns;
// nothing else runs on the coordinator meanwhile.
class Session {
public:
    struct Dependencies {
        PopoverViewModel& viewModel;
        Console& console;
        // The coordinator's reader: what the add-folder flow checks the folder with.
        std::shared_ptr<const FileSystemReader> fileReader;
        // Stores a folder among the user-added folders (the settings the application reads).
        std::function<void(const std::filesystem::path&)> addUserAddedRoot;
    };

    // CPU use is a rate between the refresh's first and last reading of the processes, which the
    // coordinator keeps at least this far apart while a runner is busy. Process CPU times count in
    // clock ticks (10 ms on Linux), so over a quarter second one tick is 4 points of a core at
    // most; a job's rate is usually spread over far more ticks. It keeps a status with busy
    // runners within 0.4 s beyond the refresh itself.
    static constexpr std::chrono::milliseconds minimumCpuSamplingInterval{250};

    explicit Session(Dependencies dependencies) : deps_(std::move(dependencies)) {}

    QCoro::Task<int> run(Invocation invocation);

    PopoverViewModel& viewModel() { return deps_.viewModel; }
    Console& console() { return deps_.console; }
    const FileSystemReader& fileReader() const { return *deps_.fileReader; }
    void addUserAddedRoot(const std::filesystem::path& folder) { deps_.addUserAddedRoot(folder); }

    // A full refresh, then the state as values.
    QCoro::Task<StatusView> refreshed();
    // The runner an argument names, or none after explaining why on the error stream.
    std::optional<RunnerSnapshot> select(const StatusView& view, const std::string& argument);
    // The same, when the action is offered for it; `refusal` says why it would not be.
    std::optional<RunnerSnapshot> offered(
        const StatusView& view, const std::string& argument,
        const std::function<std::optional<std::string>(const RunnerSnapshot&)>& refusal);
    // `message` on the error stream; the exit status of a refusal.
    int refuse(const std::string& message);
    // Shows the confirmation screen and asks; true to go on. Each action then awaits the coordinator
    // directly: a helper coroutine handed the screen text and the action as temporaries crashed,
    // because GCC 12 destroys temporaries of a co_await expression twice.
    bool confirmed(const std::string& screen, bool yes);
    // The action's result banner, on standard output or, for an error, on the error stream.
    int reportResult();

private:
    Dependencies deps_;
};

} // namespace corvane::ctl
