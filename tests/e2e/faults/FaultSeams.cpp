#include "FaultSeams.h"

#include "JsonFile.h"
#include "MeasuredSize.h"
#include "services/LiveGitHubClient.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

namespace fs = std::filesystem;

namespace corvane::e2e {

sim::ScenarioSpec machineOf(std::vector<sim::RunnerSpec> runners)
{
    sim::ScenarioSpec spec{"faults", "runners for a fault test", std::move(runners), {}, true, std::nullopt};
    return spec;
}

FaultCommandRunner::FaultCommandRunner(std::shared_ptr<CommandRunning> inner, double timeoutScale)
    : inner_(std::move(inner)), timeoutScale_(timeoutScale)
{
}

void FaultCommandRunner::addHook(Hook hook) { hooks_.push_back(std::move(hook)); }

// The earliest added hook that matches wins and is removed. Two hooks for the same call therefore
// serve the first and the second such call, in the order they were added.
std::optional<FaultCommandRunner::Hook> FaultCommandRunner::takeHook(const CommandSpec& spec)
{
    auto hook = std::find_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.matches(spec); });
    if (hook == hooks_.end())
        return std::nullopt;
    Hook taken = std::move(*hook);
    hooks_.erase(hook);
    return taken;
}

QCoro::Task<CommandResult> FaultCommandRunner::run(CommandSpec spec)
{
    // The inner runner receives the time-out already scaled, so a recorder inside it stores the
    // shortened value.
    spec.timeout *= timeoutScale_;
    std::optional<Hook> hook = takeHook(spec);
    if (hook && hook->before)
        hook->before();
    std::optional<CommandResult> result;
    try {
        result = co_await inner_->run(std::move(spec));
    } catch (...) {
        // A null result tells the hook that the command threw; the exception still goes on to the
        // caller.
        if (hook && hook->after)
            hook->after(nullptr);
        throw;
    }
    if (hook && hook->after)
        hook->after(&*result);
    co_return std::move(*result);
}

std::function<bool(const CommandSpec&)> ghCallTo(const std::string& endpoint)
{
    // Compares the end of each argument: "actions/runners" matches "repos/a/b/actions/runners" but
    // not the same path followed by "?per_page=100". The endpoint is captured by value, as the
    // matcher outlives this call.
    return [endpoint](const CommandSpec& spec) {
        return spec.executableURL.filename() == "gh"
            && std::any_of(spec.arguments.begin(), spec.arguments.end(),
                           [&](const std::string& argument) { return argument.ends_with(endpoint); });
    };
}

FaultRemover::FaultRemover(std::shared_ptr<const FileRemoving> inner) : inner_(std::move(inner)) {}

void FaultRemover::afterFirstCleanupItem(std::function<void()> fault)
{
    std::lock_guard lock(mutex_);
    afterFirstItem_ = std::move(fault);
}

void FaultRemover::beforeTrash(std::function<void()> fault)
{
    std::lock_guard lock(mutex_);
    beforeTrash_ = std::move(fault);
}

std::vector<FaultRemover::Attempt> FaultRemover::cleanupAttempts() const
{
    std::lock_guard lock(mutex_);
    return attempts_;
}

// Empties the slot under the lock and leaves the call to the caller, outside it. A fault may thus
// use this remover again, for instance to arm another one, without a deadlock.
std::function<void()> FaultRemover::take(std::function<void()>& fault) const
{
    std::lock_guard lock(mutex_);
    return std::exchange(fault, nullptr);
}

std::int64_t FaultRemover::deleteCleanupItem(const CleanupCheckInput& input, const FileSystemReader& fileReader) const
{
    // The size is measured now because a successful delete leaves nothing to measure.
    Attempt attempt{input.targetURL, testing::measuredSize(fileReader, input.targetURL), false};
    std::exception_ptr failure;
    std::int64_t freed = 0;
    try {
        freed = inner_->deleteCleanupItem(input, fileReader);
        attempt.deleted = true;
    } catch (...) {
        // Held back so that a failed attempt is recorded too, with deleted still false, and the
        // fault still runs before the caller sees the exception.
        failure = std::current_exception();
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        attempts_.push_back(attempt);
        // Counts attempts, not successes, over the remover's whole life: a fault armed after the
        // first attempt does not fire.
        first = attempts_.size() == 1;
    }
    if (auto fault = first ? take(afterFirstItem_) : nullptr)
        fault();
    if (failure)
        std::rethrow_exception(failure);
    return freed;
}

void FaultRemover::trashRunnerFolder(const RemovalCheckInput& input, const FileSystemReader& fileReader) const
{
    // Runs ahead of the inner remover, which therefore meets the folder as the fault left it.
    if (auto fault = take(beforeTrash_))
        fault();
    inner_->trashRunnerFolder(input, fileReader);
}

FaultyTool::FaultyTool(fs::path at, fs::path realProgram) : path_(std::move(at)), realProgram_(std::move(realProgram))
{
    fs::create_directories(path_.parent_path());
    fs::copy_file(CORVANE_FAULT_TOOL, path_, fs::copy_options::overwrite_existing);
    fs::permissions(path_, fs::perms(0755));
    behave();
}

void FaultyTool::misbehave(nlohmann::json plan)
{
    // Replaces any "forward" the caller put in the plan. The plan lies beside the program: for
    // faults/gh it is faults/gh.fault.
    plan["forward"] = realProgram_.string();
    sim::writeFileAtomically(path_.string() + ".fault", plan.dump());
}

void FaultyTool::remove() { fs::remove(path_); }

MachineOptions FaultSeams::options()
{
    MachineOptions options;
    // Captures this, so the FaultSeams must still exist when the coordinator is constructed; the
    // wrappers are made only then. The time-out scale in these options stays 1, which leaves the
    // scaling to FaultCommandRunner.
    options.adjust = [this](CoordinatorCollaborators& c, sim::Sandbox& sandbox) { install(c, sandbox); };
    return options;
}

fs::path FaultSeams::program(const sim::Sandbox& sandbox, const std::string& name, bool faulty, bool missing,
                             std::unique_ptr<FaultyTool>& tool)
{
    const fs::path folder = sandbox.paths().root() / "faults";
    // Missing takes precedence over faulty, and tool is then left as it was.
    if (missing)
        return folder / ("no-" + name + "-here");
    if (!faulty)
        return sandbox.paths().tool(name);
    tool = std::make_unique<FaultyTool>(folder / name, sandbox.paths().tool(name));
    return tool->path();
}

// The wrappers come first because they hold the collaborators they replace. Discovery, the
// measurer and the GitHub client are made again over them, since instances made earlier would not
// go through the faults. Discovery keeps c.processTable, and with it the sandbox's filter.
void FaultSeams::install(CoordinatorCollaborators& c, sim::Sandbox& sandbox)
{
    commands_ = std::make_shared<FaultCommandRunner>(c.commandRunner, timeoutScale);
    remover_ = std::make_shared<FaultRemover>(c.fileRemover);
    reader_ = std::make_shared<FaultingReader>(c.fileReader, ::geteuid() == 0);
    const fs::path ghProgram = program(sandbox, "gh", faultyGh, ghMissing, gh_);
    c.launchctlURL = program(sandbox, "launchctl", faultyLaunchctl, launchctlMissing, launchctl_);
    c.commandRunner = commands_;
    c.fileRemover = remover_;
    c.fileReader = reader_;
    c.discovery = makeRunnerDiscovery(reader_, c.processTable);
    c.diskMeasurer = makeDiskUsageMeasurer(reader_);
    c.gitHubClient = std::make_shared<LiveGitHubClient>(commands_, reader_, GitHubCLI::GhLocations{{}, ghProgram});
}

} // namespace corvane::e2e
