// Runner.Listener: "run" connects to the simulated GitHub (its session makes the runner online),
// takes the jobs queued for it one at a time and runs each in a Runner.Worker; "configure" and
// "remove" are the runner's configuration, reached through config.sh as in GitHub's runner.

#include "Clock.h"
#include "DiagLog.h"
#include "GitHubShapes.h"
#include "GitHubStore.h"
#include "JobSpec.h"
#include "Processes.h"
#include "RunnerFiles.h"
#include "Signals.h"
#include "SimError.h"
#include "Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::sim {

int runnerConfigureMain(const std::vector<std::string>& args);

namespace {

// Exit code for a missing configuration, a deleted registration, a rejected session, wrong usage
// or an uncaught error.
constexpr int terminatedError = 1;
// Exit code when another live session holds the runner, which can pass without any change to the
// configuration.
constexpr int retryableError = 2;

void say(const std::string& line)
{
    // Flushed line by line, so the text shows up at once even when stdout is a log file and thus
    // fully buffered.
    std::printf("%s: %s\n", logLineStamp(wallClockNow()).c_str(), line.c_str());
    std::fflush(stdout);
}

// GitHub keeps every run; the simulation keeps the runs in progress and the last twenty others.
void forgetOldRuns(json& runs)
{
    size_t completed = 0;
    for (const auto& run : runs)
        completed += run.value("status", "") == "completed" ? 1 : 0;
    // New runs are appended, so erasing from the front drops the oldest. With 22 completed runs
    // the first two completed ones go, while runs in progress between them are stepped over and
    // kept.
    for (auto run = runs.begin(); completed > 20 && run != runs.end();) {
        if (run->value("status", "") != "completed") {
            ++run;
            continue;
        }
        run = runs.erase(run);
        --completed;
    }
}

// The runs a listener of this runner left in progress when it was killed end as cancelled once
// the runner connects again, as GitHub fails a job whose runner went away.
void cancelAbandonedRuns(json& repo, std::int64_t runnerId)
{
    for (auto& run : repo["runs"]) {
        if (run.value("status", "") != "in_progress")
            continue;
        for (const auto& job : run["jobs"])
            if (job.value("runner_id", std::int64_t{0}) == runnerId) {
                completeWorkflowRun(run, "cancelled", wallClockNow());
                // One matching job settles the whole run, so it is completed just once.
                break;
            }
    }
}

// Holds one runner's session and at most one worker at a time. Shared state such as the queue, the
// runs and the busy flag is changed through store_.update, while worker_, runId_ and job_ remember
// the current job between rounds of the loop.
class Listener {
public:
    explicit Listener(const fs::path& root)
        : root_(root), sandbox_(SandboxPaths::ofCurrentProgram()), store_(sandbox_), log_(root / "_diag", "Runner", "Listener")
    {
    }

    int run();

private:
    std::optional<int> connect();
    std::optional<int> openSession(json& state);
    void pollForJob();
    void startWorker(const JobSpec& job);
    void checkWorker();
    void finishJob(const std::string& conclusion);
    void disconnect();
    bool stopRequested(int timeoutMs);

    fs::path root_;
    SandboxPaths sandbox_;
    GitHubStore store_;
    DiagLog log_;
    // Read again on every connection attempt, so a changed configuration takes effect with the
    // next one.
    RunnerRegistration registration_;
    std::string repo_;
    int signalFd_ = -1;
    bool connected_ = false;
    std::chrono::steady_clock::time_point nextAttempt_;
    // 0 means idle; run() chooses between polling for a job and checking the worker by this value.
    pid_t worker_ = 0;
    std::int64_t runId_ = 0;
    // Kept after the worker has started, because finishJob needs it to put a repeating job back
    // into the queue.
    JobSpec job_;
};

int Listener::run()
{
    signalFd_ = watchSignals({SIGTERM, SIGINT, SIGHUP});
    log_.info("Runner listener started, pid " + std::to_string(::getpid()));
    // A definite failure at the first attempt becomes the exit code. If GitHub just can't be
    // reached, connect() returns nothing and the loop below goes on trying.
    if (auto failed = connect())
        return *failed;
    // Waiting for a stop signal is also the loop's pause: up to 400 ms when idle and 250 ms while
    // a worker runs, so the end of a job is noticed sooner.
    while (!stopRequested(worker_ == 0 ? 400 : 250)) {
        if (!connected_) {
            if (std::chrono::steady_clock::now() >= nextAttempt_)
                connect();
        } else if (worker_ == 0)
            pollForJob();
        else
            checkWorker();
    }
    disconnect();
    return 0;
}

bool Listener::stopRequested(int timeoutMs)
{
    return nextSignal(signalFd_, timeoutMs) != 0;
}

// A failure that ends the listener; none when connected or when GitHub cannot be reached now.
std::optional<int> Listener::connect()
{
    auto registration = readRunnerFile(root_);
    std::error_code error;
    if (!registration || !fs::exists(root_ / ".credentials", error)) {
        std::fprintf(stderr, "Not configured. Run config.(sh/cmd) to configure the runner.\n");
        log_.error("Not configured");
        return terminatedError;
    }
    registration_ = *registration;
    repo_ = repoFromGitHubUrl(registration_.gitHubUrl).value_or("");
    try {
        // The checks and the opening of the session happen within one update of the store, whose
        // result is the exit code of a refusal, or nothing on success.
        auto failed = store_.update([&](json& state) { return openSession(state); });
        connected_ = !failed;
        if (connected_) {
            std::printf("\u221a Connected to GitHub\n\nCurrent runner version: '2.321.0'\n");
            say("Listening for Jobs");
            log_.info("Listening for Jobs");
        }
        return failed;
    } catch (const std::exception& problem) {
        // Another user's folder cannot write this machine's GitHub: stay up, unconnected, retrying.
        log_.error(std::string("Cannot reach GitHub: ") + problem.what());
        // The next attempt is at least ten seconds away; until then run() only waits for signals.
        nextAttempt_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        return std::nullopt;
    }
}

// Checks in order that the registration exists, that sessions aren't rejected and that no live
// session holds the runner, and changes the state only after all three have passed.
std::optional<int> Listener::openSession(json& state)
{
    json* repo = github::findRepo(state, repo_);
    json* runner = repo != nullptr ? github::findRunnerById(*repo, registration_.agentId) : nullptr;
    // Both id and name must match, so an id that now belongs to a runner of another name counts as
    // deleted.
    if (runner == nullptr || runner->value("name", "") != registration_.agentName) {
        std::fprintf(stderr, "Failed to create a session. The runner registration has been deleted from the server, please re-configure. "
                             "Runner registrations are automatically deleted for runners that have not connected to the service recently.\n");
        log_.error("Runner registration has been deleted");
        return terminatedError;
    }
    if (runner->value("rejectSession", false)) {
        std::fprintf(stderr, "Failed to create session. Response status code does not indicate success: 401 (Unauthorized).\n");
        log_.error("Session rejected");
        return terminatedError;
    }
    if (github::sessionAlive(*runner)) {
        std::fprintf(stderr, "A session for this runner already exists.\n");
        log_.error("A session for this runner already exists");
        return retryableError;
    }
    github::openSession(*runner, ::getpid());
    (*runner)["busy"] = false;
    // Needs the check for a live session above: only because no other listener is active must this
    // runner's runs in progress be leftovers.
    cancelAbandonedRuns(*repo, registration_.agentId);
    return std::nullopt;
}

// Takes the first queue entry addressed to this runner by name. Removing it, recording the run and
// marking the runner busy belong to one update, so a job doesn't leave the queue without a run to
// show for it.
void Listener::pollForJob()
{
    std::optional<JobSpec> taken = store_.update([&](json& state) -> std::optional<JobSpec> {
        json* repo = github::findRepo(state, repo_);
        json* runner = repo != nullptr ? github::findRunnerById(*repo, registration_.agentId) : nullptr;
        if (runner == nullptr)
            return std::nullopt;
        json& queue = (*repo)["queue"];
        for (auto entry = queue.begin(); queue.is_array() && entry != queue.end(); ++entry) {
            if (entry->value("runner", "") != registration_.agentName)
                continue;
            // The job is copied out first, since erase invalidates the entry. Leaving the loop by
            // return also means the iterator isn't used again.
            JobSpec job = jobFromJson(*entry);
            queue.erase(entry);
            RunDescription run{repo_, github::takeNextId(state), github::takeNextId(state), job.workflow, job.branch,
                               job.pullRequest, job.job, registration_.agentId, registration_.agentName, wallClockNow()};
            (*repo)["runs"].push_back(makeWorkflowRun(run));
            (*runner)["busy"] = true;
            // finishJob finds the run again by this id.
            runId_ = run.runId;
            return job;
        }
        return std::nullopt;
    });
    // The worker is started after the update has returned, so the store isn't kept in use while a
    // process is launched.
    if (taken)
        startWorker(*taken);
}

// Hands the job to a new Runner.Worker as JSON on its standard input. The write end is closed
// after the text, so the worker sees the end of its input.
void Listener::startWorker(const JobSpec& job)
{
    job_ = job;
    int input[2];
    // O_CLOEXEC keeps the worker from inheriting the write end, which would hold its own input
    // open. If the pipe fails, the run has already been recorded and the runner marked busy, so
    // the job is finished as a failure to undo both.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        finishJob("failure");
        return;
    }
    SpawnSpec spec;
    spec.argv = {(root_ / "bin" / "Runner.Worker").string(), "spawnclient", "0", "1"};
    spec.workingDirectory = root_ / "bin";
    spec.environment = currentEnvironment();
    spec.stdinFd = input[0];
    spec.inheritOutput = true;
    spec.parentDeathSignal = SIGTERM; // a worker whose listener died ends its job
    worker_ = spawnProcess(spec);
    ::close(input[0]);
    std::string text = toJson(job).dump();
    [[maybe_unused]] ssize_t written = ::write(input[1], text.data(), text.size());
    ::close(input[1]);
    say("Running job: " + job.job);
    log_.info("Running job: " + job.job + " in worker " + std::to_string(worker_));
}

// Looks without blocking, so stop signals are still noticed while a job runs.
void Listener::checkWorker()
{
    int waitStatus = 0;
    if (::waitpid(worker_, &waitStatus, WNOHANG) != worker_)
        return;
    // Cleared as soon as the worker is reaped, because its pid may be reused and disconnect()
    // would otherwise signal it.
    worker_ = 0;
    // Only a normal exit with code 0 is a success; a worker ended by a signal counts as failed.
    bool succeeded = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
    say("Job " + job_.job + " completed with result: " + (succeeded ? "Succeeded" : "Failed"));
    log_.info("Job " + job_.job + " completed, worker status " + std::to_string(shellStatus(waitStatus)));
    finishJob(succeeded ? "success" : "failure");
}

// Completes the run, trims the history, frees the runner and requeues a repeating job, whatever
// the conclusion was. If the repository has gone from the state, nothing is recorded.
void Listener::finishJob(const std::string& conclusion)
{
    store_.update([&](json& state) {
        json* repo = github::findRepo(state, repo_);
        if (repo == nullptr)
            return;
        for (auto& run : (*repo)["runs"])
            if (run.value("id", std::int64_t{0}) == runId_)
                completeWorkflowRun(run, conclusion, wallClockNow());
        // Trimmed after the run was completed, so that this run is already counted among the
        // twenty.
        forgetOldRuns((*repo)["runs"]);
        if (json* runner = github::findRunnerById(*repo, registration_.agentId))
            (*runner)["busy"] = false;
        // Goes to the end of the queue, so other jobs already waiting for this runner come first.
        if (job_.repeat)
            (*repo)["queue"].push_back(toJson(job_));
    });
    runId_ = 0;
}

// The worker is ended before the session is closed, so the runner doesn't go offline with a job
// still running. finishJob then records the job as cancelled.
void Listener::disconnect()
{
    log_.info("Stopping the runner listener");
    if (worker_ != 0) {
        ::kill(worker_, SIGTERM);
        int waitStatus = 0;
        // The worker has three seconds to end after SIGTERM; then it is killed and waited for, so
        // it isn't left as a zombie.
        if (!pollUntil(std::chrono::seconds(3), [&] { return ::waitpid(worker_, &waitStatus, WNOHANG) == worker_; })) {
            ::kill(worker_, SIGKILL);
            ::waitpid(worker_, &waitStatus, 0);
        }
        worker_ = 0;
        finishJob("cancelled");
    }
    // Without a connection there is no session of this listener to close.
    if (!connected_)
        return;
    store_.update([&](json& state) {
        json* repo = github::findRepo(state, repo_);
        if (json* runner = repo != nullptr ? github::findRunnerById(*repo, registration_.agentId) : nullptr)
            github::closeSession(*runner);
    });
}

} // namespace

int listenerMain(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Configuration commands are passed on with their name still in args[0] and never create a
        // Listener, so they open no session.
        if (!args.empty() && (args[0] == "configure" || args[0] == "remove"))
            return runnerConfigureMain(args);
        if (args.empty() || args[0] != "run") {
            std::fprintf(stderr, "Usage: Runner.Listener run [--startuptype service] | configure [...] | remove [...]\n");
            return terminatedError;
        }
        return Listener(runnerRootOfCurrentProgram()).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Runner.Listener: %s\n", error.what());
        return terminatedError;
    }
}

} // namespace corvane::sim
