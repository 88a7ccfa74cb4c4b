// A job's step process, laid in the runner folder as "externals/node20/bin/node" where GitHub's
// runner keeps the node that runs actions. It holds the chosen memory and uses the chosen CPU for
// the chosen time (0: until ended), with a slow wave in the CPU use when asked.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace corvane::sim {

namespace {

using Clock = std::chrono::steady_clock;

struct StepOptions {
    double cpuPercent = 0;
    long memoryMB = 0;
    double seconds = 0;
    int phase = 0;
    bool wave = false;
    bool daemon = false;
};

StepOptions parseOptions(int argc, char** argv)
{
    StepOptions options;
    for (int index = 1; index < argc; ++index) {
        std::string option = argv[index];
        const char* value = index + 1 < argc ? argv[index + 1] : "0";
        if (option == "--wave" || option == "--daemon") {
            (option == "--wave" ? options.wave : options.daemon) = true;
            continue;
        }
        if (option == "--cpu")
            options.cpuPercent = std::atof(value);
        else if (option == "--memory-mb")
            options.memoryMB = std::atol(value);
        else if (option == "--seconds")
            options.seconds = std::atof(value);
        else if (option == "--phase")
            options.phase = std::atoi(value);
        ++index;
    }
    return options;
}

double targetPercent(const StepOptions& options, double elapsed)
{
    if (!options.wave)
        return options.cpuPercent;
    constexpr double period = 40.0;
    double angle = 2.0 * std::numbers::pi * (elapsed + options.phase * 7.0) / period;
    return options.cpuPercent * (0.55 + 0.45 * std::sin(angle));
}

void spin(Clock::duration length)
{
    auto until = Clock::now() + length;
    volatile double sink = 1.0;
    while (Clock::now() < until)
        for (int round = 0; round < 1000; ++round)
            sink = sink * 1.0000001 + 0.5;
}

void rest(Clock::duration length)
{
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(length).count();
    timespec request{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    ::nanosleep(&request, nullptr);
}

} // namespace

int stepMain(int argc, char** argv)
{
    StepOptions options = parseOptions(argc, argv);
    // A daemon a job leaves behind (a build server, say): it leaves the job's process group and
    // session, its parent returns at once, and it runs on as an orphan until it is killed.
    if (options.daemon) {
        pid_t child = ::fork();
        if (child != 0)
            return child > 0 ? 0 : 1;
        ::setsid();
    }
    std::vector<char> memory(static_cast<size_t>(std::max(options.memoryMB, 0L)) * 1000 * 1000);
    std::memset(memory.data(), 1, memory.size()); // touched, so it is resident
    auto start = Clock::now();
    constexpr auto slice = std::chrono::milliseconds(100);
    for (;;) {
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (options.seconds > 0 && elapsed >= options.seconds)
            return 0;
        double share = std::clamp(targetPercent(options, elapsed) / 100.0, 0.0, 1.0);
        auto busy = std::chrono::duration_cast<Clock::duration>(slice * share);
        spin(busy);
        rest(slice - busy);
    }
}

} // namespace corvane::sim
