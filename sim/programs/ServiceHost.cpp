// The runner's service host, "externals/node20/bin/node bin/RunnerService.js", which runsvc.sh
// starts as a systemd unit's program (the unit has no Restart=): it runs the listener as a
// service, starts it again 5 seconds after it ends with any code but 0 (done) or 1 (terminated),
// and on SIGINT or SIGTERM passes SIGINT on to the listener (SIGKILL 30 seconds later) and ends.

#include "Signals.h"
#include "Spawn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

constexpr int relaunchDelayMs = 5000;
constexpr auto stopPatience = std::chrono::seconds(30);

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class ServiceHost {
public:
    explicit ServiceHost(fs::path listener) : listener_(std::move(listener)), signals_(watchSignals({SIGINT, SIGTERM, SIGCHLD})) {}
    int run();

private:
    int runListener();
    void stopListener(pid_t listener, int& status);
    bool stopRequested(int signal) const { return signal == SIGINT || signal == SIGTERM; }

    fs::path listener_;
    int signals_;
    bool stopping_ = false;
};

// The listener's exit code.
int ServiceHost::runListener()
{
    say("Starting Runner listener with startup type: service");
    SpawnSpec spec;
    spec.argv = {listener_.string(), "run", "--startuptype", "service"};
    spec.environment = currentEnvironment();
    spec.inheritOutput = true;
    pid_t listener = spawnProcess(spec);
    say("Started listener process, pid: " + std::to_string(listener));
    int status = 0;
    while (::waitpid(listener, &status, WNOHANG) != listener) {
        int signal = nextSignal(signals_, 1000);
        if (stopRequested(signal))
            stopListener(listener, status);
        if (stopping_)
            break;
    }
    return shellStatus(status);
}

void ServiceHost::stopListener(pid_t listener, int& status)
{
    say("Shutting down runner listener");
    stopping_ = true;
    say("Sending SIGINT to runner listener to stop");
    ::kill(listener, SIGINT);
    auto deadline = std::chrono::steady_clock::now() + stopPatience;
    while (::waitpid(listener, &status, WNOHANG) != listener) {
        if (std::chrono::steady_clock::now() >= deadline) {
            say("Sending SIGKILL to runner listener");
            ::kill(listener, SIGKILL);
            ::waitpid(listener, &status, 0);
            return;
        }
        nextSignal(signals_, 100);
    }
}

int ServiceHost::run()
{
    for (;;) {
        int code = runListener();
        say("Runner listener exited with error code " + std::to_string(code));
        if (code == 0)
            say("Runner listener exit with 0 return code, stop the service, no retry needed.");
        else if (code == 1)
            say("Runner listener exit with terminated error, stop the service, no retry needed.");
        else
            say(code == 2 ? "Runner listener exit with retryable error, re-launch runner in 5 seconds."
                          : "Runner listener exit with undefined return code, re-launch runner in 5 seconds.");
        if (stopping_ || code == 0 || code == 1)
            return 0;
        auto relaunchAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(relaunchDelayMs);
        while (std::chrono::steady_clock::now() < relaunchAt)
            if (stopRequested(nextSignal(signals_, 200)))
                return 0;
    }
}

} // namespace

int serviceHostMain(int argc, char** argv)
{
    // bin/RunnerService.js: the listener lies beside it.
    fs::path script = argc > 1 ? argv[1] : "bin/RunnerService.js";
    return ServiceHost((fs::absolute(script).parent_path() / "Runner.Listener").lexically_normal()).run();
}

} // namespace corvane::sim
