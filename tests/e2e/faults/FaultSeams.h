#pragma once

#include "CoordinatorOnMachine.h"
#include "FaultingReader.h"
#include "services/FileRemoving.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::e2e {

// A machine of the runners given and nothing else.
sim::ScenarioSpec machineOf(std::vector<sim::RunnerSpec> runners);

// Runs every command through the coordinator's own runner with its time-out scaled, so a hang
// past a 20-second time-out costs a test seconds, and with hooks around the runs a test picks.
class FaultCommandRunner : public CommandRunning {
public:
    struct Hook {
        std::function<bool(const CommandSpec&)> matches;
        std::function<void()> before; // as the run starts
        std::function<void(const CommandResult*)> after; // when it ended; null when it could not start
    };

    FaultCommandRunner(std::shared_ptr<CommandRunning> inner, double timeoutScale);
    // A hook fires at the first run it matches, then is spent.
    void addHook(Hook hook);
    QCoro::Task<CommandResult> run(CommandSpec spec) override;

private:
    std::optional<Hook> takeHook(const CommandSpec& spec);

    std::shared_ptr<CommandRunning> inner_;
    double timeoutScale_;
    std::vector<Hook> hooks_;
};

// A gh run whose last argument ends with `endpoint` ("/actions/runners", say).
std::function<bool(const CommandSpec&)> ghCallTo(const std::string& endpoint);

// The coordinator's remover, with a fault struck at a chosen point of a clean or a removal.
class FaultRemover : public FileRemoving {
public:
    struct Attempt {
        std::filesystem::path item;
        std::int64_t size = 0; // as the coordinator measures it, just before the delete
        bool deleted = false;
    };

    explicit FaultRemover(std::shared_ptr<const FileRemoving> inner);
    // Runs once, right after the first item of a clean was deleted; on a background thread.
    void afterFirstCleanupItem(std::function<void()> fault);
    // Runs once, right before the guard of a removal reads anything.
    void beforeTrash(std::function<void()> fault);
    std::vector<Attempt> cleanupAttempts() const;

    std::int64_t deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const override;
    void trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const override;
    std::optional<TrashFailure> trashUnusableFor(const std::filesystem::path& folder) const override
    {
        return inner_->trashUnusableFor(folder);
    }
    bool setAsideRegistration(const std::filesystem::path& runnerRoot) const override
    {
        return inner_->setAsideRegistration(runnerRoot);
    }
    bool putBackRegistration(const std::filesystem::path& runnerRoot) const override
    {
        return inner_->putBackRegistration(runnerRoot);
    }
    void discardSetAsideRegistration(const std::filesystem::path& runnerRoot) const override
    {
        inner_->discardSetAsideRegistration(runnerRoot);
    }

private:
    std::function<void()> take(std::function<void()>& fault) const;

    std::shared_ptr<const FileRemoving> inner_;
    mutable std::mutex mutex_;
    mutable std::function<void()> afterFirstItem_;
    mutable std::function<void()> beforeTrash_;
    mutable std::vector<Attempt> attempts_;
};

// A copy of corvane-fault-tool standing in for gh or launchctl: it passes every call to the real
// program until a plan says how to misbehave (see FaultyTool.cpp for the plan's keys).
class FaultyTool {
public:
    FaultyTool(std::filesystem::path at, std::filesystem::path realProgram);
    const std::filesystem::path& path() const { return path_; }
    void misbehave(nlohmann::json plan);
    void behave() { misbehave(nlohmann::json::object()); }
    // Gone from its place, as a tool the user uninstalled.
    void remove();

private:
    std::filesystem::path path_;
    std::filesystem::path realProgram_;
};

// The seams a fault test puts into the coordinator on a simulated machine. Set the fields, then
// make the machine with options(); the seams then live while the coordinator does.
class FaultSeams {
public:
    double timeoutScale = 1;
    bool faultyGh = false;        // gh is a FaultyTool in front of the machine's gh
    bool faultyLaunchctl = false; // the same for launchctl
    bool ghMissing = false;
    bool launchctlMissing = false;

    MachineOptions options();

    FaultCommandRunner& commands() { return *commands_; }
    FaultRemover& remover() { return *remover_; }
    FaultingReader& reader() { return *reader_; }
    FaultyTool& gh() { return *gh_; }
    FaultyTool& launchctl() { return *launchctl_; }

private:
    void install(CoordinatorCollaborators& c, sim::Sandbox& sandbox);
    std::filesystem::path program(const sim::Sandbox& sandbox, const std::string& name, bool faulty, bool missing,
                                  std::unique_ptr<FaultyTool>& tool);

    std::shared_ptr<FaultCommandRunner> commands_;
    std::shared_ptr<FaultRemover> remover_;
    std::shared_ptr<FaultingReader> reader_;
    std::unique_ptr<FaultyTool> gh_;
    std::unique_ptr<FaultyTool> launchctl_;
};

} // namespace corvane::e2e
