/*
 * Checks what ResourceSampler reports about one runner from a list of processes and a time: its
 * local state, whether it was started by hand, and the CPU, memory and process count of its job. A
 * CPU rate needs two samples, so the sampler keeps memory under the target's id while a worker is
 * present, and the order and times of the calls matter. A sample without a worker drops that
 * memory. Tests that measure rates therefore call one sampler repeatedly with rising CPU counters.
 */
#include "process/ResourceSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace corvane {
namespace {

using std::chrono::seconds;

const Date t0 = dateFromSecondsSince1970(1'700'000'000);
// The start time that process gives by default. The sampler takes a job's start from its worker
// process, so this is the time expected in the busy states.
const Date jobStart = dateFromSecondsSince1970(1'699'999'000.5);
const std::string root = "/Users/me/actions-runner";

ProcessInfoSnapshot process(std::int32_t pid, std::int32_t ppid, std::string path, double cpu = 0,
                            std::uint64_t footprint = 0, Date start = jobStart)
{
    return {pid, ppid, 501, start, cpu, footprint, std::move(path), std::nullopt};
}

// The default parent 100 is also the default launchd pid of target, so a plain listener counts as
// started by the service.
ProcessInfoSnapshot listener(std::int32_t pid = 200, std::int32_t ppid = 100)
{
    return process(pid, ppid, root + "/bin/Runner.Listener");
}

// Its parent 200 is the default listener. The path goes through a versioned bin folder, which must
// still count as inside the runner's folder.
ProcessInfoSnapshot worker(double cpu = 0, std::uint64_t footprint = 0, std::int32_t pid = 300)
{
    return process(pid, 200, root + "/bin.2.317.0/Runner.Worker", cpu, footprint);
}

// The id is the key of the sampler's memory, so targets that should not share a history need
// different ids.
RunnerSamplingTarget target(std::optional<std::int32_t> launchdPID = 100, bool hasLaunchAgent = true,
                            std::string rootURL = root, std::string id = "1:42")
{
    return {std::move(id), std::move(rootURL), hasLaunchAgent, launchdPID};
}

struct StateCase {
    const char* label;
    RunnerSamplingTarget target;
    std::vector<ProcessInfoSnapshot> processes;
    LocalRunnerState expectedState;
    // Stays false when there is no listener, since then nothing can be said to have been started
    // by hand.
    bool expectedByHand;
};

TEST(ResourceSampler, LocalStateAndStartedByHand)
{
    const auto idle = LocalRunnerState::idle();
    const auto offline = LocalRunnerState::offline();
    // A listener is by hand unless a launch agent exists and its chain of parents reaches the
    // launchd pid. The chain 200, 150, 100 reaches it; it breaks off when 150 is not listed, and
    // it must end when 150 and 160 name each other as parent. For a repeated pid the first entry
    // supplies the parent. Folder paths are normalised and compared by whole components, so
    // root/bin/../. matches and root2 does not. With several listeners the first in the table
    // decides.
    for (const StateCase& row : std::initializer_list<StateCase>{
             {"nothing of the folder", target(), {process(1, 0, "/sbin/launchd"), process(2, 1, "/usr/bin/Runner.Listener")},
              offline, false},
             {"under the service", target(100), {process(100, 1, "/bin/sh"), listener(200, 100)}, idle, false},
             {"the service's own process", target(200), {listener(200, 1)}, idle, false},
             {"below the service's child", target(100),
              {process(100, 1, "/bin/sh"), process(150, 100, root + "/runsvc.sh"), listener(200, 150)}, idle, false},
             {"service not running", target(std::nullopt), {listener()}, idle, true},
             {"no launch agent", target(100, false), {process(100, 1, "/bin/sh"), listener()}, idle, true},
             {"another service's pid", target(999), {process(999, 1, "/bin/sh"), process(100, 1, "/bin/sh"), listener()}, idle, true},
             {"parent not listed", target(100), {listener(200, 150)}, idle, true},
             {"parent links loop", target(100), {process(150, 160, "/bin/a"), process(160, 150, "/bin/b"), listener(200, 150)},
              idle, true},
             {"first occurrence of a pid counts", target(100),
              {process(150, 1, "/bin/a"), process(150, 100, "/bin/a"), listener(200, 150)}, idle, true},
             {"sibling folder with the same beginning", target(),
              {process(200, 100, root + "2/bin/Runner.Listener"), process(300, 200, root + "2/bin/Runner.Worker")},
              offline, false},
             {"name in other letter case", target(), {process(200, 100, root + "/bin/runner.listener")}, offline, false},
             {"folder given with dots and a slash", target(100, true, root + "/bin/../."), {process(100, 1, "/bin/sh"), listener()},
              idle, false},
             {"executable is the folder's own path", target(100, true, root + "/Runner.Listener"),
              {process(200, 100, root + "/Runner.Listener")}, idle, false},
             {"first listener decides", target(100),
              {listener(210, 1), process(100, 1, "/bin/sh"), listener(200, 100)}, idle, true},
             {"job start wins without a listener", target(), {worker()}, LocalRunnerState::busy(jobStart), false},
             {"busy by hand", target(std::nullopt), {listener(), worker()}, LocalRunnerState::busy(jobStart), true},
         }) {
        // A new sampler for each row, so no memory passes from one case to the next.
        ResourceSampler sampler(60);
        ResourceSample sample = sampler.sample(row.target, row.processes, t0);
        EXPECT_EQ(sample.localState, row.expectedState) << row.label;
        EXPECT_EQ(sample.startedByHand, row.expectedByHand) << row.label;
    }
}

TEST(ResourceSampler, NoWorkerGivesNoJobValuesAndNoMemory)
{
    ResourceSampler sampler(60);
    // With no worker there is no job tree, so memory and process count are 0 although the listener
    // itself is running.
    EXPECT_EQ(sampler.sample(target(), std::vector{listener()}, t0),
              (ResourceSample{LocalRunnerState::idle(), std::nullopt, 0, 0, false, {}}));
    EXPECT_FALSE(sampler.remembers("1:42"));
    EXPECT_EQ(sampler.sample(target(), std::vector<ProcessInfoSnapshot>{}, t0),
              (ResourceSample{LocalRunnerState::offline(), std::nullopt, 0, 0, false, {}}));
}

TEST(ResourceSampler, CPUPercentFromTheSecondSampleOn)
{
    ResourceSampler sampler(60);
    // The counter already stands at 10 seconds, but with no earlier sample there is nothing to
    // subtract, so the rate is absent rather than 0. Memory and process count are known at once.
    auto first = sampler.sample(target(), std::vector{listener(), worker(10.0, 1000)}, t0);
    EXPECT_EQ(first, (ResourceSample{LocalRunnerState::busy(jobStart), std::nullopt, 1000, 1, false, {}}));
    EXPECT_TRUE(sampler.remembers("1:42"));

    // 11.0 - 10.0 is 1 CPU second over 2 seconds of clock time, which gives 50 percent.
    auto second = sampler.sample(target(), std::vector{listener(), worker(11.0, 2000)}, t0 + seconds(2));
    EXPECT_EQ(second, (ResourceSample{LocalRunnerState::busy(jobStart), 50.0, 2000, 1, false, {50.0}}));

    // Four CPU seconds in one second give 400 percent: the value is not capped at 100, as a job
    // can use several cores.
    auto third = sampler.sample(target(), std::vector{listener(), worker(15.0, 2000)}, t0 + seconds(3));
    EXPECT_EQ(third.cpuPercent, 400.0);
    EXPECT_EQ(third.cpuHistory, (std::vector<double>{50.0, 400.0}));
}

TEST(ResourceSampler, JobTreeIsTheWorkerAndItsDescendantsBreadthFirst)
{
    ResourceSampler sampler(60);
    // Pid 402 comes before its parent 301, so the tree cannot be built in one pass that expects
    // parents first. Pid 500 is a child of the listener, not of the worker, and must stay out.
    std::vector<ProcessInfoSnapshot> processes{
        listener(),
        process(402, 301, "/usr/bin/node", 0, 40),
        worker(0, 1),
        process(301, 300, root + "/_work/_tool/bin/sh", 0, 10),
        process(302, 300, "/usr/bin/git", 0, 20),
        process(500, 200, "/usr/bin/unrelated", 0, 1000),
        process(401, 302, "/usr/bin/ssh", 0, 30),
        process(300, 1, "/not/the/worker", 0, 7), // pid repeats: the later occurrence is the tree's root
    };
    auto sample = sampler.sample(target(), processes, t0);
    EXPECT_EQ(sample.processCount, 5);
    // The root counts 7 from the later entry of pid 300, not 1 from the earlier one. With 10, 20,
    // 40 and 30 the sum is 107 for five processes.
    EXPECT_EQ(sample.memoryBytes, 7u + 10 + 20 + 40 + 30);
    EXPECT_EQ(sample.localState, LocalRunnerState::busy(jobStart));
}

TEST(ResourceSampler, MemoryWrapsAroundOnOverflow)
{
    ResourceSampler sampler(60);
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // The largest 64-bit value plus 2 wraps around to 1, as unsigned arithmetic does.
    auto sample = sampler.sample(target(), std::vector{worker(0, max), process(301, 300, "/bin/sh", 0, 2)}, t0);
    EXPECT_EQ(sample.memoryBytes, 1u);
}

TEST(ResourceSampler, NewChildCountsAtOnceButAddsCPUFromTheNextSample)
{
    ResourceSampler sampler(60);
    sampler.sample(target(), std::vector{worker(1.0)}, t0);
    // The worker's one CPU second gives 100 percent. The child's 5 seconds have no earlier value
    // to compare with; counting them would give 600 percent.
    auto second = sampler.sample(target(), std::vector{worker(2.0), process(301, 300, "/bin/sh", 5.0, 100)}, t0 + seconds(1));
    EXPECT_EQ(second.processCount, 2);
    EXPECT_EQ(second.memoryBytes, 100u);
    EXPECT_EQ(second.cpuPercent, 100.0);
    // Now the worker stands still and the child goes from 5 to 6, so the 100 percent comes from
    // the child alone.
    auto third = sampler.sample(target(), std::vector{worker(2.0), process(301, 300, "/bin/sh", 6.0, 100)}, t0 + seconds(2));
    EXPECT_EQ(third.cpuPercent, 100.0);
    EXPECT_EQ(third.cpuHistory, (std::vector<double>{100.0, 100.0}));
}

TEST(ResourceSampler, CounterGoingBackwardsCountsNothing)
{
    ResourceSampler sampler(60);
    sampler.sample(target(), std::vector{worker(1.0), process(301, 300, "/bin/sh", 9.0)}, t0);
    // The child falls from 9.0 to 0.5, as when a pid is used again. Its difference is dropped
    // rather than subtracted, which leaves the worker's 0.5 seconds and 50 percent.
    auto second = sampler.sample(target(), std::vector{worker(1.5), process(301, 300, "/bin/sh", 0.5)}, t0 + seconds(1));
    EXPECT_EQ(second.cpuPercent, 50.0);
}

TEST(ResourceSampler, ClockThatDoesNotAdvanceGivesNoValue)
{
    struct Row { const char* label; Date thirdAt; };
    for (const Row& row : std::initializer_list<Row>{{"same time", t0 + seconds(1)}, {"clock went back", t0}}) {
        ResourceSampler sampler(60);
        sampler.sample(target(), std::vector{worker(1.0)}, t0);
        sampler.sample(target(), std::vector{worker(2.0)}, t0 + seconds(1));
        // The time since the second sample is zero in one row and negative in the other, so no
        // rate can be formed.
        auto third = sampler.sample(target(), std::vector{worker(3.0)}, row.thirdAt);
        EXPECT_EQ(third.cpuPercent, std::nullopt) << row.label;
        // The missing value adds no entry to the history, and the earlier 100 percent is kept.
        EXPECT_EQ(third.cpuHistory, (std::vector<double>{100.0})) << row.label;
        // The stalled sample still becomes the base of the next rate.
        auto fourth = sampler.sample(target(), std::vector{worker(3.5)}, row.thirdAt + seconds(1));
        // From 3.0 to 3.5 CPU seconds in one second is 50 percent. Measured from the second
        // sample's counter of 2.0 it would be more.
        EXPECT_EQ(fourth.cpuPercent, 50.0) << row.label;
    }
}

TEST(ResourceSampler, HistoryKeepsTheLatestValues)
{
    struct Row { std::size_t maxHistoryCount; int samples; };
    // The first sample yields no value, so 61 samples just fill a history of 60 and 62 are the
    // first to push one out.
    for (const Row& row : std::initializer_list<Row>{{60, 10}, {60, 61}, {60, 62}, {60, 100}, {1, 5}}) {
        ResourceSampler sampler(row.maxHistoryCount);
        ResourceSample sample;
        for (int i = 0; i < row.samples; ++i) {
            // One second apart with i / 100 more CPU seconds each time: sample i measures i percent.
            double cpu = i * (i + 1) / 2 / 100.0;
            // For example, sample 2 has 0.03 CPU seconds and sample 3 has 0.06, so sample 3
            // measures 3 percent.
            sample = sampler.sample(target(), std::vector{worker(cpu)}, t0 + seconds(i));
        }
        // The first sample measures nothing; the others keep the latest values.
        std::vector<double> expected;
        // With 62 samples and room for 60 the expected values run from 2 to 61; with 10 samples
        // they run from 1 to 9, since nothing is dropped.
        for (int value = std::max(1, row.samples - static_cast<int>(row.maxHistoryCount)); value < row.samples; ++value)
            expected.push_back(value);
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(sample.cpuHistory.size(), expected.size()) << row.samples;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(sample.cpuHistory[i], expected[i], 1e-6) << row.samples << " samples, value " << i;
    }
}

TEST(ResourceSampler, ZeroHistoryKeepsNoValuesButStillMeasures)
{
    ResourceSampler sampler(0);
    sampler.sample(target(), std::vector{worker(1.0)}, t0);
    // The rate depends on the remembered counters, not on the history, so it is still available
    // when no past values are kept.
    auto second = sampler.sample(target(), std::vector{worker(2.0)}, t0 + seconds(1));
    EXPECT_EQ(second.cpuPercent, 100.0);
    EXPECT_TRUE(second.cpuHistory.empty());
}

TEST(ResourceSampler, NextJobStartsAFreshHistory)
{
    ResourceSampler sampler(60);
    sampler.sample(target(), std::vector{listener(), worker(1.0)}, t0);
    sampler.sample(target(), std::vector{listener(), worker(2.0)}, t0 + seconds(1));
    // One sample without a worker marks the end of the job and clears both the counters and the
    // history.
    auto between = sampler.sample(target(), std::vector{listener()}, t0 + seconds(2));
    EXPECT_TRUE(between.cpuHistory.empty());
    EXPECT_FALSE(sampler.remembers("1:42"));
    // The next job reuses the old worker's pid with a higher counter: still no rate on its first sample.
    auto next = sampler.sample(target(), std::vector{listener(), worker(50.0)}, t0 + seconds(3));
    // If the old counter of 2.0 had been kept, 48 CPU seconds over two seconds would show as 2400
    // percent.
    EXPECT_EQ(next.cpuPercent, std::nullopt);
    EXPECT_TRUE(next.cpuHistory.empty());
}

TEST(ResourceSampler, EachRunnerHasItsOwnMemory)
{
    ResourceSampler sampler(60);
    const std::string otherRoot = "/Users/me/runner-b";
    auto otherTarget = target(std::nullopt, false, otherRoot, "1:43");
    // Both workers are in the same table, so the folder of each target has to pick out the right
    // one.
    std::vector<ProcessInfoSnapshot> both{worker(1.0), process(900, 1, otherRoot + "/bin/Runner.Worker", 4.0)};
    sampler.sample(target(), both, t0);
    sampler.sample(otherTarget, both, t0);
    both = {worker(2.0), process(900, 1, otherRoot + "/bin/Runner.Worker", 4.5)};
    // Exactly the first worker's one second; the other worker's half second must not be added.
    EXPECT_EQ(sampler.sample(target(), both, t0 + seconds(1)).cpuPercent, 100.0);
    // The empty list ends the other runner's job only. Memory is dropped for the sampled id, so
    // 1:42 stays remembered.
    sampler.sample(otherTarget, std::vector<ProcessInfoSnapshot>{}, t0 + seconds(1));
    EXPECT_FALSE(sampler.remembers("1:43"));
    EXPECT_TRUE(sampler.remembers("1:42"));
}

} // namespace
} // namespace corvane
