/*
 * Names a Linux runner's systemd unit and writes the scripts and unit text that run it.
 * systemdUnitNameFor yields the name and description, which writeSystemdSvcScript puts into
 * svc.sh. writeLinuxRunnerScripts has to run before systemdUnitText, which reads the template from
 * the runner folder and fills it in. It also deletes an old svc.sh, so the new one has to be
 * written after it.
 */
#include "SystemdRunnerUnit.h"

#include "Allocation.h"
#include "JsonFile.h"
#include "RunnerFolderLayout.h"

#include <cctype>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

constexpr size_t longestName = 80;
constexpr size_t longestScope = 45;

// systemdUnitText fills the double-brace placeholders. With KillMode=process systemd signals just
// the script, whose trap passes the stop on to the host.
const char* unitTemplate = "[Unit]\n"
                           "Description={{Description}}\n"
                           "After=network-online.target\n"
                           "\n"
                           "[Service]\n"
                           "ExecStart={{RunnerRoot}}/runsvc.sh\n"
                           "User={{User}}\n"
                           "WorkingDirectory={{RunnerRoot}}\n"
                           "KillMode=process\n"
                           "KillSignal=SIGTERM\n"
                           "TimeoutStopSec=5min\n"
                           "\n"
                           "[Install]\n"
                           "WantedBy=multi-user.target\n";

// The unit's program: the service host keeps the listener running; systemd's SIGTERM reaches it
// as SIGINT, and the script waits for it to end.
const char* serviceScript = "#!/bin/bash\n"
                            "# Runs the runner's service host, which keeps the listener running.\n"
                            "trap 'kill -INT $host' TERM INT\n"
                            "if [ -f .path ]; then export PATH=\"$(cat .path)\"; fi\n"
                            "./externals/node20/bin/node ./bin/RunnerService.js &\n"
                            "host=$!\n"
                            "wait $host\n"
                            "trap - TERM INT\n"
                            "wait $host\n";

std::string scopeOf(const std::string& repoOrOrg)
{
    std::string scope = repoOrOrg;
    // The cast matters: isalnum is undefined for a negative char, which bytes of UTF-8 text can
    // be. octo/hello becomes octo-hello.
    for (char& c : scope)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '-';
    return scope;
}

std::string unitName(const std::string& scope, const std::string& runner)
{
    std::string name = "actions.runner." + scope + "." + runner + ".service";
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}

// Over 80 characters: the scope cut to 45, then the runner's name as far as still needed, and a
// random "-NNNN" (room kept for it) against two cut names meeting.
std::string shortenedUnitName(const std::string& scope, const std::string& runner)
{
    // The 5 is the room for "-NNNN". A scope of 60 and a runner of 30 make 24 + 60 + 30 = 114
    // characters, so 34 + 5 = 39 have to go: the scope gives 15, the runner 24, and the result is
    // 24 + 45 + 6 + 5 = 80.
    long excess = static_cast<long>(unitName(scope, runner).size() - longestName) + 5;
    std::string cutScope = scope.substr(0, longestScope);
    excess -= static_cast<long>(scope.size() - cutScope.size());
    // When the scope's cut already saves enough, excess is zero or less and the runner's name
    // stays whole; min keeps the length from wrapping.
    std::string cutRunner = excess > 0 ? runner.substr(0, runner.size() - std::min<size_t>(runner.size(), excess)) : runner;
    std::mt19937 random{std::random_device{}()};
    return unitName(cutScope, cutRunner + "-" + std::to_string(std::uniform_int_distribution<int>(1000, 9998)(random)));
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Goes on behind the inserted text, so a replacement that contains the placeholder cannot loop
    // forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

SystemdUnitName systemdUnitNameFor(const std::string& repoOrOrg, const std::string& runnerName)
{
    std::string scope = scopeOf(repoOrOrg);
    std::string unit = unitName(scope, runnerName);
    if (unit.size() > longestName)
        unit = shortenedUnitName(scope, runnerName);
    // The description keeps the full runner name even when the unit's was cut.
    return {unit, "GitHub Actions Runner (" + scope + "." + runnerName + ")"};
}

bool isSystemdMachine(const SandboxPaths& sandbox)
{
    std::error_code error;
    // The file check comes first, so a machine without the marker gives false and nothing is read.
    return fs::is_regular_file(sandbox.marker(), error) && readJsonFile(sandbox.marker()).value("serviceManager", "") == "systemd";
}

void writeLinuxRunnerScripts(const fs::path& runnerRoot)
{
    writeTextFile(runnerRoot / "bin" / "actions.runner.service.template", unitTemplate);
    // The script waits twice because a trapped signal ends bash's first wait early, while the host
    // is still shutting down.
    writeFileAtomically(runnerRoot / "bin" / "runsvc.sh", serviceScript, 0755);
    writeFileAtomically(runnerRoot / "config.sh",
                        "#!/bin/sh\n# Configures the runner, never as root unless RUNNER_ALLOW_RUNASROOT is set.\n"
                        "if [ \"$(id -u)\" -eq 0 ] && [ -z \"$RUNNER_ALLOW_RUNASROOT\" ]; then\n"
                        "    echo \"Must not run with sudo\"\n    exit 1\nfi\n"
                        "cd \"$(dirname \"$0\")\" || exit 1\nexec ./bin/Runner.Listener configure \"$@\"\n",
                        0755);
    std::error_code error;
    fs::remove(runnerRoot / "runsvc.sh", error);
    fs::remove(runnerRoot / "svc.sh", error);
}

// Quoting keeps the description, with its spaces and parentheses, one shell argument; the caller's
// own arguments follow it.
void writeSystemdSvcScript(const fs::path& runnerRoot, const fs::path& simProgram, const SystemdUnitName& name)
{
    writeFileAtomically(runnerRoot / "svc.sh",
                        "#!/bin/sh\n# Installs, starts, stops and uninstalls the runner's systemd unit: sudo ./svc.sh install [USER]\n"
                        "exec " + shellQuoted(simProgram.string()) + " svc-systemd " + shellQuoted(name.unit) + " "
                            + shellQuoted(name.description) + " \"$@\"\n",
                        0755);
}

std::string systemdUnitText(const fs::path& runnerRoot, const std::string& user, const std::string& description)
{
    std::string text = readTextFile(runnerRoot / "bin" / "actions.runner.service.template");
    replaceAll(text, "{{User}}", user);
    replaceAll(text, "{{Description}}", description);
    replaceAll(text, "{{RunnerRoot}}", runnerRoot.string());
    return text;
}

} // namespace corvane::sim
