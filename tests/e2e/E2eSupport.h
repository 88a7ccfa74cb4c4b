#pragma once

#include "Processes.h"
#include "Sandbox.h"
#include "SimError.h"
#include "TemporaryFolder.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::e2e {

using ScratchFolder = testing::TemporaryFolder;

using namespace std::chrono_literals;

// Generous bounds for every wait: the suite must pass on a loaded two-core machine.
inline constexpr auto patience = std::chrono::seconds(60);

// The built corvane-sim program.
std::filesystem::path simProgram();

// A runner of octo-org/web-app with the default cache, for a machine a test lays out itself.
sim::RunnerSpec runnerNamed(const std::string& name, sim::ServiceMode service = sim::ServiceMode::loaded);

// A sandbox built from a named scenario in its own scratch folder; destroyed with the object,
// which ends every process the sandbox started, also when a test fails.
class ScenarioMachine {
public:
    explicit ScenarioMachine(const std::string& scenario);
    explicit ScenarioMachine(const sim::ScenarioSpec& spec);
    ~ScenarioMachine();
    sim::Sandbox& operator*() { return sandbox_; }
    sim::Sandbox* operator->() { return &sandbox_; }

private:
    testing::TemporaryFolder folder_;
    sim::Sandbox sandbox_;
};

// One finished run of a program: never through a shell, killed when it outlives `timeout`.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    bool timedOut = false;
};

ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory = {},
                const std::map<std::string, std::string>& extraEnvironment = {}, std::chrono::milliseconds timeout = patience);

// The stand-ins' answers.
ToolRun launchctl(sim::Sandbox& sandbox, const std::vector<std::string>& args);
ToolRun gh(sim::Sandbox& sandbox, const std::vector<std::string>& args, std::chrono::milliseconds timeout = patience);
std::vector<std::string> ghGet(const std::string& path);
// The runner list as the application reads it: every page.
std::vector<std::string> ghList(const std::string& path);
std::vector<std::string> ghPost(const std::string& path);
std::string serviceTarget(sim::Sandbox& sandbox, const std::string& runner);

// The values launchctl print reports, read the way the application reads them.
struct PrintedStatus {
    std::string state;
    std::optional<long long> pid;
    std::optional<long long> runs;
    std::optional<long long> lastExitCode;
};
PrintedStatus parsePrint(const std::string& text);

// Processes whose executable is exactly `executable` (as /proc/PID/exe resolves it).
std::vector<pid_t> processesRunning(const std::filesystem::path& executable);
bool descendsFrom(pid_t pid, pid_t ancestor);
std::vector<pid_t> childrenOf(pid_t parent);
std::filesystem::path realPath(const std::filesystem::path& path);

} // namespace corvane::e2e
