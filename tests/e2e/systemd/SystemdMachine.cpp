/*
 * Lays out a scenario in a sandbox, boots a private systemd over it and runs commands inside. The
 * other helpers build an argument list and hand it to run(), which sets the environment and wraps
 * the command for the machine. A test can also start itself again inside: the sandbox's root
 * travels in an environment variable, and insideSystemdMachine() in the inner process reads it to
 * open the same sandbox.
 */
#include "SystemdMachine.h"

#include "PrivateSystemdUnits.h"

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;

namespace corvane::e2e {

namespace {

constexpr const char* machineVariable = "CORVANE_SYSTEMD_MACHINE";

sim::PrivateSystemd bootOver(sim::Sandbox& sandbox, bool systemBus)
{
    const sim::SandboxPaths& paths = sandbox.paths();
    return sim::PrivateSystemd::boot(simProgram(), {paths.systemdHarness(), paths.systemdUnits(), systemBus, paths.userUnits(), paths.home()});
}

} // namespace

SystemdMachine::SystemdMachine(const std::string& scenario, bool systemBus) : SystemdMachine(sim::scenarioNamed(scenario), systemBus) {}

// The order of the members matters: machine_ is declared first, so the sandbox exists before the
// manager boots over it, and the manager is destroyed before the sandbox it uses.
SystemdMachine::SystemdMachine(const sim::ScenarioSpec& spec, bool systemBus) : machine_(spec), systemd_(bootOver(*machine_, systemBus)) {}

std::map<std::string, std::string> SystemdMachine::applicationEnvironment()
{
    auto environment = machine_->applicationEnvironment();
    environment.erase("CORVANE_LAUNCHCTL");
    return environment;
}

ToolRun SystemdMachine::run(const std::vector<std::string>& argv, std::optional<sim::PrivateSystemd::User> user,
                            const std::map<std::string, std::string>& extraEnvironment, std::chrono::milliseconds timeout)
{
    auto environment = applicationEnvironment();
    // Root's user manager serves `systemctl --user` from its runtime folder; no other user has one.
    if (!user || user->uid == 0)
        environment["XDG_RUNTIME_DIR"] = std::string(sim::userManagerRuntime);
    // Applied last, so a caller's value replaces both the application's and the runtime folder set
    // above.
    for (const auto& [key, value] : extraEnvironment)
        environment[key] = value;
    return runTool(systemd_.inside(argv, user), {}, environment, timeout);
}

ToolRun SystemdMachine::systemctl(const std::vector<std::string>& args, std::optional<sim::PrivateSystemd::User> user)
{
    std::vector<std::string> argv = {"systemctl", "--no-pager"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, user);
}

std::map<std::string, std::string> SystemdMachine::show(const std::string& unit, const std::vector<std::string>& properties)
{
    std::vector<std::string> args = {"show", unit};
    for (const auto& property : properties)
        args.insert(args.end(), {"-p", property});
    // The exit code is not looked at, so a failed call shows up here as keys absent from the map.
    return parseProperties(systemctl(args).out);
}

ToolRun SystemdMachine::runCurrentTestInside(std::optional<sim::PrivateSystemd::User> user, std::chrono::milliseconds timeout)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // Resolved in this process, because /proc/self/exe names whichever program opens it; passed on
    // as it is, it could mean a wrapper's binary.
    fs::path self = fs::read_symlink("/proc/self/exe");
    return run({self.string(), filter}, user, {{machineVariable, machine_->paths().root().string()}}, timeout);
}

std::optional<sim::Sandbox> insideSystemdMachine()
{
    const char* root = std::getenv(machineVariable);
    // A variable that is set but empty counts as an ordinary run, like one that is unset.
    if (root == nullptr || *root == '\0')
        return std::nullopt;
    return sim::Sandbox::open(root);
}

// Splits at the first equals sign, so "Environment=A=b" gives the key "Environment" and the value
// "A=b". Lines without one are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> parseProperties(const std::string& text)
{
    std::map<std::string, std::string> properties;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (size_t equals = line.find('='); equals != std::string::npos)
            properties[line.substr(0, equals)] = line.substr(equals + 1);
    return properties;
}

} // namespace corvane::e2e
