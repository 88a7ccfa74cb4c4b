// corvanectl as monitoring runs it: whole `status --json` runs on a runner folder of 200,000 files
// against `du -s -B1` of the same folder, the first run (nothing measured yet) and the next one
// within ten minutes (the shared disk-usage cache), `metrics` at ten idle runners with a warm
// cache, and `status` beside busy runners. Run it in a process namespace of its own
// (bench/run-ctl-benchmarks does), so that no other runner listener of the host is discovered.
// Usage: corvane-ctl-bench [status] [metrics] [busy] [--tree DIR] [--repetitions N]
#include "BenchSupport.h"
#include "RunnerTreeGenerator.h"
#include "StillMachine.h"

#include "Sandbox.h"
#include "Scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <fstream>
#include <numeric>
#include <string>

#include <stdlib.h>

namespace corvane::bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Options {
    fs::path tree;
    int repetitions = 7;
    bool status = false, metrics = false, busy = false;
};

fs::path temporaryFolder()
{
    std::string pattern = (fs::temp_directory_path() / "corvane-ctl-bench-XXXXXX").native();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void setEnvironment(const std::map<std::string, std::string>& variables)
{
    for (const auto& [key, value] : variables)
        ::setenv(key.c_str(), value.c_str(), 1);
}

void writeRunnerFile(const fs::path& root, const std::string& name)
{
    const json runner = {{"agentId", 1},      {"agentName", name}, {"poolId", 1}, {"serverUrl", "https://pipelines.example"},
                         {"gitHubUrl", "https://github.com/octo-org/build-tools"}, {"workFolder", "_work"}};
    std::ofstream(root / ".runner") << runner.dump();
}

bool report(const char* name, double measured, const char* unit, const std::string& target, bool met)
{
    std::printf("  %-46s %9.3f %-4s target %-22s %s\n", name, measured, unit, target.c_str(), met ? "met" : "MISSED");
    return met;
}

// One corvanectl run; a run that fails ends the benchmark.
CommandRun runCtl(const std::vector<std::string>& argv)
{
    CommandRun run = runCommand(argv);
    if (!run.succeeded)
        throw std::runtime_error(argv.at(1) + " failed");
    return run;
}

// The 200,000-file runner folder, added to corvanectl's folders in a home of its own.
fs::path largeRunnerAdded(const Options& options, const fs::path& work)
{
    const fs::path root = options.tree.empty() ? work / "runner" : options.tree;
    if (!fs::exists(root / "_work")) {
        const double start = wallSeconds();
        const TreeCounts counts = generateRunnerTree(root);
        std::printf("generated %lld files, %lld folders in %.1f s at %s\n", static_cast<long long>(counts.files),
                    static_cast<long long>(counts.folders), wallSeconds() - start, root.c_str());
    }
    writeRunnerFile(root, "large-1");
    // gh set to no file: not installed; no launch agents, so launchctl is never asked.
    setEnvironment({{"HOME", (work / "home").string()}, {"XDG_CONFIG_HOME", (work / "config").string()},
                    {"XDG_CACHE_HOME", (work / "cache").string()}, {"CORVANE_GH", ""},
                    {"CORVANE_LAUNCHCTL", "/bin/false"}});
    fs::create_directories(work / "home");
    runCtl({CORVANE_CTL_PROGRAM, "add-folder", root.string()});
    return root;
}

bool statusOnTheLargeFolder(const Options& options, const fs::path& work)
{
    const fs::path root = largeRunnerAdded(options, work);
    const fs::path cacheFile = work / "cache" / "Corvane" / "disk-usage.json";
    const std::vector<std::string> du = {"du", "-s", "-B1", root.native()};
    runCommand(du); // warm the caches for both

    std::vector<double> duWall, firstWall, secondWall;
    bool reused = true;
    for (int i = 0; i < options.repetitions; ++i) {
        duWall.push_back(runCommand(du).cost.wallSeconds);
        fs::remove(cacheFile);
        const CommandRun first = runCtl({CORVANE_CTL_PROGRAM, "status", "--json"});
        const CommandRun second = runCtl({CORVANE_CTL_PROGRAM, "status", "--json"});
        firstWall.push_back(first.cost.wallSeconds);
        secondWall.push_back(second.cost.wallSeconds);
        const json a = json::parse(first.output)["runners"][0]["diskUsage"];
        const json b = json::parse(second.output)["runners"][0]["diskUsage"];
        reused &= !a.is_null() && a == b;
    }
    const double duSeconds = median(duWall);
    std::printf("\ncorvanectl status --json, one idle runner of 200,000 files, vs du -s -B1 (warm page cache, "
                "median of %d)\n", options.repetitions);
    std::printf("  du -s -B1 %.3f s; status first run %.3f s, second run %.3f s\n", duSeconds, median(firstWall),
                median(secondWall));
    bool met = report("second run reused the first's measurement", reused ? 1 : 0, "", "yes", reused);
    met &= report("first run / du (wall)", median(firstWall) / duSeconds, "x", "<= 0.5x", median(firstWall) <= 0.5 * duSeconds);
    met &= report("second run within ten minutes / du (wall)", median(secondWall) / duSeconds, "x", "<= 0.1x",
                  median(secondWall) <= 0.1 * duSeconds);
    return met;
}

// Runs corvanectl `repetitions` times on a booted simulated machine, after one run that warms the cache.
std::vector<CommandRun> onMachine(const Options& options, const fs::path& work, const sim::ScenarioSpec& spec,
                                  const std::vector<std::string>& argv)
{
    sim::Sandbox machine = sim::Sandbox::build(work / spec.name, spec, CORVANE_SIM_PROGRAM);
    machine.boot();
    setEnvironment(machine.applicationEnvironment());
    ::sleep(3); // the listeners start and the jobs begin
    runCtl(argv);
    std::vector<CommandRun> runs;
    for (int i = 0; i < options.repetitions; ++i)
        runs.push_back(runCtl(argv));
    machine.shutdown();
    return runs;
}

bool metricsAtTenIdleRunners(const Options& options, const fs::path& work)
{
    const auto runs = onMachine(options, work, stillMachine(), {CORVANE_CTL_PROGRAM, "metrics"});
    std::vector<double> own, children, wall;
    for (const CommandRun& run : runs) {
        own.push_back(run.ownCPUSeconds);
        children.push_back(run.childrenCPUSeconds);
        wall.push_back(run.cost.wallSeconds);
    }
    const double ownMean = std::accumulate(own.begin(), own.end(), 0.0) / static_cast<double>(own.size());
    std::printf("\ncorvanectl metrics, ten idle runners under their services, warm disk-usage cache (%d runs; CPU in "
                "10 ms clock ticks, so the mean)\n", options.repetitions);
    std::printf("  wall %.3f s median; launchctl and gh stand-ins %.1f ms CPU per run (apart)\n", median(wall),
                1000 * std::accumulate(children.begin(), children.end(), 0.0) / static_cast<double>(children.size()));
    return report("corvanectl's own CPU per run", 1000 * ownMean, "ms", "<= 30 ms", ownMean <= 0.030);
}

bool statusBesideBusyRunners(const Options& options, const fs::path& work)
{
    const auto runs = onMachine(options, work, sim::scenarioNamed("demo"), {CORVANE_CTL_PROGRAM, "status", "--json"});
    std::vector<double> over, sampled, wall;
    for (const CommandRun& run : runs) {
        const json status = json::parse(run.output);
        const double span = status["cpuSampling"].is_null() ? 0 : status["cpuSampling"]["seconds"].get<double>();
        sampled.push_back(span);
        wall.push_back(run.cost.wallSeconds);
        // The refresh itself is at least the sampled span beyond the minimum the run waits for.
        over.push_back(run.cost.wallSeconds - std::max(0.0, span - 0.25));
    }
    std::printf("\ncorvanectl status --json on the demo machine (two busy jobs), median of %d\n", options.repetitions);
    std::printf("  wall %.3f s; CPU sampled over %.3f s\n", median(wall), median(sampled));
    return report("wall beyond the refresh's own time", median(over), "s", "<= 0.4 s", median(over) <= 0.4);
}

} // namespace
} // namespace corvane::bench

int main(int argc, char** argv)
{
    using namespace corvane::bench;
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "status" || arg == "metrics" || arg == "busy")
            (arg == "status" ? options.status : arg == "metrics" ? options.metrics : options.busy) = true;
        else if (arg == "--tree" && i + 1 < argc)
            options.tree = argv[++i];
        else if (arg == "--repetitions" && i + 1 < argc)
            options.repetitions = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [status] [metrics] [busy] [--tree DIR] [--repetitions N]\n", argv[0]);
            return 2;
        }
    }
    if (!options.status && !options.metrics && !options.busy)
        options.status = options.metrics = options.busy = true;
    const fs::path work = temporaryFolder();
    bool met = true;
    try {
        if (options.status)
            met &= statusOnTheLargeFolder(options, work);
        if (options.metrics)
            met &= metricsAtTenIdleRunners(options, work);
        if (options.busy)
            met &= statusBesideBusyRunners(options, work);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        met = false;
    }
    fs::remove_all(work);
    std::printf("\n%s\n", met ? "all targets met" : "some targets MISSED");
    return met ? 0 : 1;
}
