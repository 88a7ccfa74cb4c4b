/*
 * Keeps a table of named machine descriptions and builds the one asked for; nothing is written to
 * disk or started here. Each entry is a function that returns a new ScenarioSpec. Small factories
 * supply a runner, its cache sizes or a job, and the scenarios then change the few fields that
 * make their case. Scenarios with one runner go through single, and githubFailure builds on single
 * in turn. scenarioNamed is the way in, and scenarioNames lists what it accepts.
 */
#include "Scenario.h"

#include "SimError.h"

#include <functional>
#include <map>

namespace corvane::sim {

namespace {

// Decimal, not 1,048,576.
constexpr std::int64_t MB = 1'000'000;

RunnerSpec runner(const std::string& name, const std::string& repo, ServiceMode service = ServiceMode::loaded)
{
    // Fields not set here keep RunnerSpec's own defaults, so a change of those defaults reaches
    // every scenario.
    RunnerSpec spec;
    spec.name = name;
    spec.repo = repo;
    spec.service = service;
    return spec;
}

CacheSpec cache(std::int64_t tool, std::int64_t actions, std::int64_t temp, std::int64_t checkouts, int oldLogs, std::int64_t oldLogBytes)
{
    // Sizes come in as megabytes and go out as bytes, but oldLogs is a count and is not scaled.
    // cache(520, 140, 90, 300, 4, 60) means 520,000,000 bytes of tools, and four old logs of each
    // of two kinds sharing 60,000,000 bytes, 7,500,000 each. The values are positional and must
    // follow CacheSpec's field order.
    return {tool * MB, actions * MB, temp * MB, checkouts * MB, oldLogs, oldLogBytes * MB};
}

JobSpec pullRequestBuild(const std::string& runnerName)
{
    JobSpec job;
    job.runner = runnerName;
    job.workflow = "CI";
    job.branch = "feature/cache-keys";
    job.pullRequest = 42;
    job.job = "build (macos-14)";
    // A job of limited length that repeats, in contrast to endlessRelease.
    job.seconds = 45;
    job.repeat = true;
    job.cpuPercent = 45;
    job.wave = true;
    job.memoryMB = 48;
    job.workMB = 40;
    return job;
}

JobSpec endlessRelease(const std::string& runnerName)
{
    JobSpec job;
    job.runner = runnerName;
    job.workflow = "Release";
    job.branch = "main";
    job.job = "package";
    // Zero stands for a job without an end, which is what the "busy" scenario describes.
    job.seconds = 0;
    job.cpuPercent = 30;
    job.wave = true;
    job.memoryMB = 32;
    job.workMB = 24;
    job.leavesDaemon = true;
    return job;
}

ScenarioSpec demo()
{
    // The values are positional. The third is the runner list, left empty until the runners have
    // been shaped below.
    ScenarioSpec spec{"demo", "nine runner folders across three repositories, in every state the tray shows", {}, {}, true, 0.02};
    RunnerSpec busy = runner("build-mac-1", "octo-org/build-tools");
    busy.labels = {"xcode-16"};
    // The job names its runner, and that name is looked up when a job is queued, so it is taken
    // from the runner instead of being typed again.
    busy.job = pullRequestBuild(busy.name);
    RunnerSpec stuck = runner("build-mac-2", "octo-org/build-tools");
    stuck.job = endlessRelease(stuck.name);
    RunnerSpec idle = runner("web-idle", "octo-org/web-app");
    idle.cache = cache(520, 140, 90, 300, 4, 60);
    RunnerSpec offline = runner("web-offline", "octo-org/web-app", ServiceMode::installed);
    offline.cache = cache(180, 40, 20, 90, 2, 10);
    RunnerSpec hand = runner("ios-hand", "acme/ios-app", ServiceMode::none);
    hand.startedByHand = true;
    RunnerSpec crash = runner("ios-crash", "acme/ios-app");
    crash.rejectSession = true;
    RunnerSpec dropped = runner("build-dropped", "octo-org/build-tools", ServiceMode::installed);
    // The service stays installed although GitHub no longer lists the runner. That sets it apart
    // from `scratch`, which was never configured.
    dropped.registered = false;
    dropped.cache = cache(60, 20, 10, 30, 2, 4);
    RunnerSpec scratch = runner("scratch", "octo-org/web-app", ServiceMode::none);
    // A folder without a configuration can be neither registered nor have a service, so these
    // settings go together.
    scratch.configured = false;
    scratch.registered = false;
    scratch.userAdded = true;
    RunnerSpec spare = runner("web-spare", "octo-org/web-app");
    // The list takes copies, so changes to a runner after this line would have no effect.
    spec.runners = {busy, stuck, idle, offline, hand, crash, dropped, scratch, spare};
    return spec;
}

// A Linux machine's runners under systemd, one in each state a unit can be in.
ScenarioSpec systemdMachine()
{
    // The last value makes this a systemd machine; scenarios that leave it out get ScenarioSpec's
    // default service manager.
    ScenarioSpec spec{"systemd", "seven runners as systemd units: busy, idle, stopped, failing, a user unit, another user's, dropped", {},
                      {}, true, std::nullopt, ServiceManager::systemd};
    RunnerSpec busy = runner("sd-busy", "octo-org/build-tools");
    busy.job = endlessRelease(busy.name);
    RunnerSpec idle = runner("sd-idle", "octo-org/web-app");
    idle.cache = cache(120, 40, 20, 60, 2, 10);
    RunnerSpec stopped = runner("sd-stopped", "octo-org/web-app", ServiceMode::installed);
    RunnerSpec failing = runner("sd-failing", "acme/ios-app");
    failing.failsOnStart = true;
    RunnerSpec user = runner("sd-user", "acme/ios-app");
    // Runs as the user's own unit, while `other` below differs in the account it belongs to.
    user.unit = UnitKind::userUnit;
    RunnerSpec other = runner("sd-other", "octo-org/web-app");
    other.otherUser = true;
    RunnerSpec dropped = runner("sd-dropped", "octo-org/build-tools", ServiceMode::installed);
    dropped.registered = false;
    spec.runners = {busy, idle, stopped, failing, user, other, dropped};
    return spec;
}

// Ten idle runners under systemd where nothing changes: the Linux machine the idle cost is measured on.
ScenarioSpec systemdStill()
{
    ScenarioSpec spec{"systemd-still", "ten idle runners as enabled systemd units (svc.sh's), nothing changing", {}, {}, true,
                      std::nullopt, ServiceManager::systemd};
    // Odd numbers go to build-tools and even ones to web-app, five runners each, named linux-1 to
    // linux-10. None is given a job, as work would disturb the stillness.
    for (int index = 1; index <= 10; ++index)
        spec.runners.push_back(runner("linux-" + std::to_string(index), index % 2 == 0 ? "octo-org/web-app" : "octo-org/build-tools"));
    return spec;
}

ScenarioSpec single(const std::string& name, const std::string& description, const std::function<void(RunnerSpec&)>& shape)
{
    RunnerSpec only = runner("mac-1", "octo-org/build-tools");
    // `shape` must run before the runner is copied into the list. An empty one leaves a plain
    // runner with a loaded service.
    shape(only);
    return {name, description, {only}, {}, true, std::nullopt};
}

ScenarioSpec githubFailure(const std::string& name, const std::string& kind)
{
    ScenarioSpec spec = single(name, "one idle runner; GitHub answers every request with " + kind, [](RunnerSpec&) {});
    // A network failure hits every request, the sign-in check included; GitHub's own refusals hit
    // the repository's requests only.
    bool network = kind == "connectionError" || kind == "hang";
    // Being signed out is a property of the whole machine, so it makes no failure record.
    // Otherwise "hang" is recorded for repository "*" and "notFound" for "octo-org/build-tools",
    // both for every endpoint. That repository has to stay the one single gives its runner, or the
    // failure would miss it.
    if (kind == "signedOut")
        spec.signedIn = false;
    else
        spec.failures = {{network ? "*" : "octo-org/build-tools", "*", kind, 0}};
    return spec;
}

const std::map<std::string, std::function<ScenarioSpec()>>& catalogue()
{
    // Built on the first call and kept, so the iterators that scenarioNamed takes from separate
    // calls belong to the same map. An entry's key and the name inside its spec are written
    // separately and must be kept alike.
    static const std::map<std::string, std::function<ScenarioSpec()>> scenarios = {
        {"demo", demo},
        {"systemd", systemdMachine},
        {"systemd-still", systemdStill},
        {"systemd-idle", [] {
             ScenarioSpec spec = single("systemd-idle", "one idle runner as a systemd unit (svc.sh's), enabled and running",
                                        [](RunnerSpec& r) { r.name = "linux-1"; });
             // single leaves the service manager at its default, so it is set afterwards.
             spec.serviceManager = ServiceManager::systemd;
             return spec;
         }},
        {"idle", [] { return single("idle", "one idle runner under its service", [](RunnerSpec&) {}); }},
        {"busy", [] { return single("busy", "one runner running an endless job", [](RunnerSpec& r) { r.job = endlessRelease(r.name); }); }},
        {"crash-loop", [] { return single("crash-loop", "one service whose listener GitHub refuses", [](RunnerSpec& r) { r.rejectSession = true; }); }},
        {"dropped", [] { return single("dropped", "one runner GitHub no longer lists, service installed", [](RunnerSpec& r) {
             r.registered = false;
             r.service = ServiceMode::installed;
         }); }},
        {"hand-started", [] { return single("hand-started", "one listener started with run.sh, no service", [](RunnerSpec& r) {
             // Without a service nothing would start the listener, so it has to be started by
             // hand.
             r.service = ServiceMode::none;
             r.startedByHand = true;
         }); }},
        {"not-configured", [] { return single("not-configured", "a user-added runner folder without .runner", [](RunnerSpec& r) {
             r.configured = false;
             r.registered = false;
             r.service = ServiceMode::none;
             r.userAdded = true;
         }); }},
        {"swapped-folder", [] { return single("swapped-folder", "an idle runner with a twin folder to swap in at its path", [](RunnerSpec& r) { r.withTwin = true; }); }},
        {"symlinked-runner", [] { return single("symlinked-runner", "a runner whose service and listener use a symbolic link to its folder", [](RunnerSpec& r) { r.linkedAs = "links/mac-1"; }); }},
        {"other-user-listener", [] { return single("other-user-listener", "a listener of another user in its own folder (needs root)", [](RunnerSpec& r) {
             // otherUser alone would keep the default service; switching it off leaves a bare
             // listener under another account.
             r.service = ServiceMode::none;
             r.startedByHand = true;
             r.otherUser = true;
         }); }},
        {"needs-access", [] { return single("needs-access", "a user-added folder the user may not list (not as root)", [](RunnerSpec& r) {
             r.service = ServiceMode::none;
             r.userAdded = true;
             r.needsAccess = true;
         }); }},
        {"github-signed-out", [] { return githubFailure("github-signed-out", "signedOut"); }},
        {"github-unauthorized", [] { return githubFailure("github-unauthorized", "unauthorized"); }},
        {"github-needs-admin", [] { return githubFailure("github-needs-admin", "needsAdmin"); }},
        {"github-not-found", [] { return githubFailure("github-not-found", "notFound"); }},
        {"github-rate-limited", [] { return githubFailure("github-rate-limited", "rateLimited"); }},
        {"github-rate-limited-403", [] { return githubFailure("github-rate-limited-403", "rateLimited403"); }},
        {"github-server-error", [] { return githubFailure("github-server-error", "serverError"); }},
        {"github-connection-error", [] { return githubFailure("github-connection-error", "connectionError"); }},
        {"github-hang", [] { return githubFailure("github-hang", "hang"); }},
        {"github-not-json", [] { return githubFailure("github-not-json", "notJSON"); }},
    };
    return scenarios;
}

} // namespace

std::vector<std::string> scenarioNames()
{
    std::vector<std::string> names;
    // std::map keeps its keys sorted, so the names come out alphabetically, "busy" first, and not
    // in the order written above.
    for (const auto& [name, make] : catalogue())
        names.push_back(name);
    return names;
}

ScenarioSpec scenarioNamed(const std::string& name)
{
    auto found = catalogue().find(name);
    if (found == catalogue().end())
        throw SimError("no scenario named " + name);
    // Calls the entry's function, so each caller gets a spec of its own and may change it without
    // affecting the next lookup.
    return found->second();
}

} // namespace corvane::sim
