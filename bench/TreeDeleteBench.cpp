// The link-proof delete against `rm -rf` on the same generated tree: the goal is to stay within
// 10% of rm's wall-clock time.
#include "services/NoFollowTreeDelete.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A work folder after a few jobs: a checkout with git objects, a node_modules tree and a tool
// cache; about 30,000 small files in 3,300 folders.
void generateTree(const fs::path& root)
{
    for (int object = 0; object < 256; ++object) {
        fs::path folder = root / "repo/.git/objects" / std::to_string(object);
        fs::create_directories(folder);
        for (int file = 0; file < 40; ++file)
            std::ofstream(folder / ("o" + std::to_string(file))) << "blob";
    }
    for (int package = 0; package < 600; ++package) {
        fs::path folder = root / "repo/node_modules" / ("pkg" + std::to_string(package));
        fs::create_directories(folder / "lib/internal");
        fs::create_directories(folder / "dist");
        for (const char* sub : {"", "lib", "lib/internal", "dist"})
            for (int file = 0; file < 8; ++file)
                std::ofstream(folder / sub / ("f" + std::to_string(file) + ".js")) << "module.exports = 1;";
    }
    for (int tool = 0; tool < 200; ++tool) {
        fs::path folder = root / "_tool/node/18/x64/lib" / std::to_string(tool);
        fs::create_directories(folder);
        for (int file = 0; file < 5; ++file)
            std::ofstream(folder / std::to_string(file)) << "bin";
    }
}

fs::path scratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").native();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void runRmRf(const fs::path& tree)
{
    std::string program = "rm", flags = "-rf", target = tree.native();
    char* argv[] = {program.data(), flags.data(), target.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "rm", nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("rm could not start");
    int status = 0;
    ::waitpid(child, &status, 0);
}

double secondsToDelete(const fs::path& tree, void (*deleteTree)(const fs::path&))
{
    auto start = std::chrono::steady_clock::now();
    deleteTree(tree);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fs::exists(tree))
        throw std::runtime_error("the tree was not deleted");
    return seconds;
}

void deleteWithoutFollowingLinks(const fs::path& tree) { corvane::deleteTreeWithoutFollowingLinks(tree); }

// Both deletes in every iteration, on two trees generated alike and written out together, in
// alternating order: the load of a shared machine then weighs on both alike. The iteration's time
// is the link-proof delete's; the counters give both and their ratio.
void BM_NoFollowTreeDeleteVersusRmRf(benchmark::State& state)
{
    fs::path scratch = scratchFolder();
    double ours = 0, rm = 0;
    int iteration = 0;
    for (auto _ : state) {
        generateTree(scratch / "a");
        generateTree(scratch / "b");
        ::sync();
        bool oursFirst = iteration++ % 2 == 0;
        double first = secondsToDelete(scratch / "a", oursFirst ? deleteWithoutFollowingLinks : runRmRf);
        double second = secondsToDelete(scratch / "b", oursFirst ? runRmRf : deleteWithoutFollowingLinks);
        double oursNow = oursFirst ? first : second;
        ours += oursNow;
        rm += oursFirst ? second : first;
        state.SetIterationTime(oursNow);
    }
    state.counters["noFollow_ms"] = ours * 1000 / iteration;
    state.counters["rmRf_ms"] = rm * 1000 / iteration;
    state.counters["ratio"] = ours / rm;
    fs::remove_all(scratch);
}

} // namespace

BENCHMARK(BM_NoFollowTreeDeleteVersusRmRf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

BENCHMARK_MAIN();
