// Runner.Worker: runs one job handed over on stdin by the listener. It lays out the job's part of
// the work folder (a checkout, the tool cache, downloaded actions, bookkeeping), starts the job's
// step processes, which use the chosen CPU and memory, grows "_temp" while they run, and writes
// a "Worker_" log in "_diag".

#include "Allocation.h"
#include "DiagLog.h"
#include "JobSpec.h"
#include "RunnerFiles.h"
#include "RunnerFolderLayout.h"
#include "Signals.h"
#include "SimError.h"
#include "Spawn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

struct Workspace {
    fs::path checkout;
    fs::path temp;
};

// Shares out four fifths of workMB as files: with 100 MB, 40 go to the git pack, 10 to the build
// output, 10 to the downloaded action and 20 to the tool cache. growTemp adds the last fifth while
// the steps run, so a change to one share has to be balanced against the others.
Workspace prepareWorkspace(const fs::path& root, const RunnerRegistration& registration, const JobSpec& job)
{
    std::string repo = repoFromGitHubUrl(registration.gitHubUrl).value_or("unknown/unknown");
    fs::path work = root / registration.workFolder;
    // Widened before the multiplication, because a few thousand megabytes no longer fit a 32-bit
    // byte count.
    std::int64_t bytes = static_cast<std::int64_t>(job.workMB) * megabytes;
    Workspace workspace{layCheckout(work, repo, job.branch), work / "_temp"};
    allocateFile(workspace.checkout / ".git" / "objects" / "pack" / "pack-sim.pack", bytes * 4 / 10);
    allocateFile(workspace.checkout / "build" / "output.bin", bytes / 10);
    allocateFile(work / "_actions" / "actions" / "checkout" / "v4" / "dist" / "index.js", bytes / 10);
    allocateFile(work / "_tool" / "node" / "20.11.1" / "arm64" / "bin" / "node", bytes / 5);
    fs::create_directories(workspace.temp);
    return workspace;
}

// A busy step gets the job's CPU share. An idle one gets 0 percent but the same memory and
// duration, and a daemon gets 0 for both CPU and seconds plus its own flag.
enum class StepKind { busy, idle, daemon };

pid_t startStep(const fs::path& root, const Workspace& workspace, const JobSpec& job, int index, StepKind kind)
{
    SpawnSpec spec;
    spec.argv = {(root / "externals" / "node20" / "bin" / "node").string(), "--cpu", std::to_string(kind == StepKind::busy ? job.cpuPercent : 0),
                 "--memory-mb", std::to_string(job.memoryMB), "--seconds", std::to_string(kind == StepKind::daemon ? 0 : job.seconds),
                 "--phase", std::to_string(index)};
    if (job.wave)
        spec.argv.push_back("--wave");
    if (kind == StepKind::daemon)
        spec.argv.push_back("--daemon");
    spec.workingDirectory = workspace.checkout;
    spec.environment = currentEnvironment();
    spec.environment["RUNNER_TEMP"] = workspace.temp.string();
    spec.environment["GITHUB_WORKSPACE"] = workspace.checkout.string();
    // Asks for a signal to the step when the worker dies, which covers an end that never reaches
    // stopSteps, such as SIGKILL.
    spec.parentDeathSignal = SIGTERM;
    return spawnProcess(spec);
}

class JobRun {
public:
    JobRun(const fs::path& root, const JobSpec& job) : root_(root), job_(job), log_(root / "_diag", "Worker", "Worker") {}

    int run();

private:
    void growTemp();
    void reapSteps();
    void stopSteps();

    fs::path root_;
    JobSpec job_;
    DiagLog log_;
    // Empty until run() has laid out the folders; startStep and growTemp both take their paths
    // from it.
    Workspace workspace_;
    // The children not yet reaped. run() goes on until this is empty.
    std::vector<pid_t> steps_;
    std::int64_t tempWritten_ = 0;
};

int JobRun::run()
{
    int signalFd = watchSignals({SIGTERM, SIGINT, SIGHUP});
    auto registration = readRunnerFile(root_);
    if (!registration)
        throw SimError("the runner is not configured");
    log_.info("Job " + job_.job + " of " + job_.workflow + " started");
    workspace_ = prepareWorkspace(root_, *registration, job_);
    // Busy steps take the first indexes: with 2 busy and 1 idle, 0 and 1 are busy, 2 is idle, and
    // a daemon would follow as 3.
    for (int index = 0; index < job_.busyProcesses + job_.idleProcesses; ++index)
        steps_.push_back(startStep(root_, workspace_, job_, index, index < job_.busyProcesses ? StepKind::busy : StepKind::idle));
    if (job_.leavesDaemon)
        steps_.push_back(startStep(root_, workspace_, job_, static_cast<int>(steps_.size()), StepKind::daemon));
    // With no steps at all the loop is skipped, so the job ends at once and "_temp" stays empty.
    while (!steps_.empty()) {
        if (nextSignal(signalFd, 1000) != 0) {
            log_.info("Job cancelled");
            stopSteps();
            // 128 + 15, the shell's code for SIGTERM, returned for SIGINT and SIGHUP as well.
            return 143;
        }
        growTemp();
        reapSteps();
    }
    log_.info("Job " + job_.job + " finished with exit code " + std::to_string(job_.exitCode));
    // The result comes from the job's description; the exit statuses of the steps are not looked
    // at.
    return job_.exitCode;
}

// Adds one megabyte per pass of run()'s loop, up to a fifth of workMB: 50 MB gives a target of 10,
// reached after ten passes. allocateFile is given the new total, not the increment. If the steps
// end sooner, the file stays smaller.
void JobRun::growTemp()
{
    std::int64_t target = static_cast<std::int64_t>(job_.workMB) * megabytes / 5;
    if (tempWritten_ >= target)
        return;
    tempWritten_ = std::min(target, tempWritten_ + megabytes);
    allocateFile(workspace_.temp / "step-output.tmp", tempWritten_);
}

void JobRun::reapSteps()
{
    for (auto step = steps_.begin(); step != steps_.end();) {
        int waitStatus = 0;
        // WNOHANG returns 0 for a step that still runs, so a long step never holds up the signal
        // check or the growth of "_temp".
        if (::waitpid(*step, &waitStatus, WNOHANG) == *step)
            step = steps_.erase(step);
        else
            ++step;
    }
}

// Signals every step before waiting for the first, so they shut down side by side. The waits
// block, so the worker returns only after its steps have ended.
void JobRun::stopSteps()
{
    for (pid_t step : steps_)
        ::kill(step, SIGTERM);
    for (pid_t step : steps_) {
        int waitStatus = 0;
        ::waitpid(step, &waitStatus, 0);
    }
}

} // namespace

int workerMain(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != "spawnclient") {
        std::fprintf(stderr, "Runner.Worker is started by Runner.Listener only.\n");
        return 1;
    }
    try {
        // Reads to the end of the input, so the job starts only once the writer has closed its
        // side of the pipe.
        std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        JobSpec job = jobFromJson(nlohmann::json::parse(input));
        return JobRun(runnerRootOfCurrentProgram(), job).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Runner.Worker: %s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
