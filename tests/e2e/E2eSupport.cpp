/*
 * Runs programs against a simulated machine and reads the results back from their output and from
 * the process table. A ScenarioMachine owns the sandbox and its folder. The launchctl and gh
 * helpers put the sandbox's own tool in front of the arguments and hand them to runTool, which
 * waits for the exit and collects both output streams. The process queries take a new snapshot on
 * each call, so callers poll them until the state they want appears.
 */
#include "E2eSupport.h"

#include "Spawn.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace corvane::e2e {

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Accepts a line only if it starts with the prefix and the rest is a whole number: "runs = 3"
// gives 3, while "runs = 3x" gives nothing.
std::optional<long long> integerAfter(const std::string& line, const std::string& prefix)
{
    if (line.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string rest = line.substr(prefix.size());
    char* end = nullptr;
    long long value = std::strtoll(rest.c_str(), &end, 10);
    // For an empty rest strtoll stops at the terminator and returns 0, so without the first check
    // a missing value would read as zero.
    if (rest.empty() || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace

fs::path simProgram()
{
    return CORVANE_SIM_PROGRAM;
}

sim::RunnerSpec runnerNamed(const std::string& name, sim::ServiceMode service)
{
    sim::RunnerSpec runner;
    runner.name = name;
    runner.repo = "octo-org/web-app";
    runner.service = service;
    return runner;
}

ScenarioMachine::ScenarioMachine(const std::string& scenario) : ScenarioMachine(sim::scenarioNamed(scenario)) {}

// folder_ is declared before sandbox_, so it exists when the sandbox is built inside it and is
// deleted only after the sandbox is gone.
ScenarioMachine::ScenarioMachine(const sim::ScenarioSpec& spec)
    : sandbox_(sim::Sandbox::build(folder_.path() / "machine", spec, simProgram()))
{
}

ScenarioMachine::~ScenarioMachine()
{
    // Destructors are noexcept by default, so an exception leaving this one would end the whole
    // test program.
    try {
        sandbox_.shutdown();
    } catch (...) {
        // The folder's deletion below still runs; the sandbox's destructor sweeps what is left.
    }
}

ToolRun runTool(const std::vector<std::string>& argv, const fs::path& workingDirectory,
                const std::map<std::string, std::string>& extraEnvironment, std::chrono::milliseconds timeout)
{
    // A fresh folder, not a name made of the pid: inside a private systemd's PID namespace pids are
    // small and repeat across machines running side by side, over the same /tmp.
    testing::TemporaryFolder outputs;
    sim::SpawnSpec spec;
    spec.argv = argv;
    spec.workingDirectory = workingDirectory;
    spec.environment = sim::currentEnvironment();
    for (const auto& [key, value] : extraEnvironment)
        spec.environment[key] = value;
    // Files instead of pipes: a child with much to say cannot block on a full pipe while this
    // function only polls for its end.
    spec.stdoutPath = outputs.path() / "out";
    spec.stderrPath = outputs.path() / "err";
    ToolRun run;
    pid_t child = sim::spawnProcess(spec);
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. That call
    // also reaps it, so the blocking wait below is for the time-out alone.
    run.timedOut = !sim::pollUntil(timeout, [&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (run.timedOut) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    run.exitCode = sim::shellStatus(status);
    run.out = slurp(spec.stdoutPath);
    run.err = slurp(spec.stderrPath);
    return run;
}

ToolRun launchctl(sim::Sandbox& sandbox, const std::vector<std::string>& args)
{
    // The full path inside the sandbox, so that a tool of the same name on the host's PATH is not
    // run by mistake.
    std::vector<std::string> argv = {sandbox.paths().tool("launchctl").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTool(argv);
}

ToolRun gh(sim::Sandbox& sandbox, const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    std::vector<std::string> argv = {sandbox.paths().tool("gh").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTool(argv, {}, {}, timeout);
}

std::vector<std::string> ghGet(const std::string& path)
{
    return {"api", "--hostname", "github.com", "-H", "X-GitHub-Api-Version: 2022-11-28", path};
}

std::vector<std::string> ghList(const std::string& path)
{
    return {"api", "--paginate", "--hostname", "github.com", "-H", "X-GitHub-Api-Version: 2022-11-28", path};
}

std::vector<std::string> ghPost(const std::string& path)
{
    return {"api", "-X", "POST", "--hostname", "github.com", "-H", "X-GitHub-Api-Version: 2022-11-28", path};
}

std::string serviceTarget(sim::Sandbox& sandbox, const std::string& runner)
{
    return "gui/" + std::to_string(::getuid()) + "/" + sandbox.serviceLabel(runner);
}

PrintedStatus parsePrint(const std::string& text)
{
    PrintedStatus status;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // On a blank line the search returns npos and the erase empties the line, which then
        // matches no prefix.
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.rfind("state = ", 0) == 0)
            status.state = line.substr(8);
        // The prefix must start the trimmed line, so "last pid = 7" is not taken for the pid. If a
        // key occurs twice, the later line wins.
        if (auto pid = integerAfter(line, "pid = "))
            status.pid = pid;
        if (auto runs = integerAfter(line, "runs = "))
            status.runs = runs;
        if (auto code = integerAfter(line, "last exit code = "))
            status.lastExitCode = code;
    }
    return status;
}

std::vector<pid_t> processesRunning(const fs::path& executable)
{
    std::vector<pid_t> found;
    // The kernel reports executables with links resolved, so a path that leads through a link
    // would never match unresolved.
    fs::path wanted = realPath(executable);
    for (pid_t pid : sim::listPids())
        if (sim::isAliveNotZombie(pid) && sim::executableOf(pid) == wanted)
            found.push_back(pid);
    return found;
}

bool descendsFrom(pid_t pid, pid_t ancestor)
{
    // Each parent is read at a different moment while processes come and go, so the walk is
    // bounded. From 300 with parent 200 and grandparent 100, the ancestor 100 is found on the
    // second step.
    for (int depth = 0; pid > 1 && depth < 4096; ++depth) {
        auto stat = sim::readProcStat(pid);
        if (!stat)
            return false;
        if (stat->ppid == ancestor)
            return true;
        pid = stat->ppid;
    }
    return false;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    // A zombie stays in the process table until its parent reaps it, but does no more work, so it
    // is not counted.
    for (pid_t pid : sim::listPids())
        if (auto stat = sim::readProcStat(pid); stat && stat->ppid == parent && stat->state != 'Z')
            children.push_back(pid);
    return children;
}

fs::path realPath(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    // A file that does not exist yet keeps its path as given, so processesRunning finds nothing
    // and a poll can go on.
    return error ? path : resolved;
}

} // namespace corvane::e2e
