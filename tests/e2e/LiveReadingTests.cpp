// The demo machine as the application reads it: discovery over the live process table, the
// resource sampler and launchd's status, each a piece of the application, none of them faked.

#include "E2eSupport.h"

#include "commands/LaunchdStatus.h"
#include "discovery/RunnerDiscovery.h"
#include "filesystem/SystemFileSystemReader.h"
#include "process/ResourceSampler.h"
#include "services/LiveProcessTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

namespace fs = std::filesystem;

namespace corvane::e2e {
namespace {

class LiveReading : public ::testing::Test {
protected:
    LiveReading() : machine_("demo") { machine_->boot(); }

    // The runners of this machine. The process table is the whole computer's, so the listeners of
    // machines that other tests run at the same time are found too; they are left out here.
    std::vector<DiscoveredRunner> discover()
    {
        std::vector<DiscoveredRunner> own;
        for (auto& runner : RunnerDiscovery(reader_, table_).discover(machine_->paths().launchAgents(), {machine_->runnerFolder("scratch")}))
            if (machine_->paths().contains(runner.rootURL))
                own.push_back(std::move(runner));
        return own;
    }

    std::optional<std::int32_t> launchdPID(const DiscoveredRunner& runner)
    {
        if (!runner.service)
            return std::nullopt;
        ToolRun print = launchctl(*machine_, {"print", "gui/" + std::to_string(::getuid()) + "/" + runner.service->label});
        return print.exitCode == 0 ? LaunchdStatus::parse(print.out).pid : std::nullopt;
    }

    // One sample of every discovered runner, keyed by the runner folder's name.
    std::map<std::string, ResourceSample> sampleAll(ResourceSampler& sampler)
    {
        std::map<std::string, ResourceSample> samples;
        auto processes = table_.listProcesses();
        for (const auto& runner : discover()) {
            RunnerSamplingTarget target{runner.id, runner.rootURL, runner.service.has_value(), launchdPID(runner)};
            samples[runner.rootURL.filename().string()] = sampler.sample(target, processes, std::chrono::system_clock::now());
        }
        return samples;
    }

    ScenarioMachine machine_;
    SystemFileSystemReader reader_;
    LiveProcessTable table_;
};

TEST_F(LiveReading, DiscoveryFindsTheServicesTheHandStartedListenerAndTheAddedFolder)
{
    std::vector<DiscoveredRunner> runners;
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return (runners = discover()).size() == 9; })) << runners.size();
    for (const auto& runner : runners) {
        std::string name = runner.rootURL.filename().string();
        EXPECT_EQ(runner.service.has_value(), name != "ios-hand" && name != "scratch") << name;
        EXPECT_EQ(runner.issue.has_value(), name == "scratch") << name;
    }
}

TEST_F(LiveReading, TheSamplerSeesJobsIdleRunnersAndTheListenerStartedByHand)
{
    ResourceSampler sampler(60);
    std::map<std::string, ResourceSample> samples;
    ASSERT_TRUE(sim::pollUntil(patience, [&] {
        samples = sampleAll(sampler);
        return samples["build-mac-1"].cpuPercent.value_or(0) > 0 && samples["build-mac-2"].cpuPercent.value_or(0) > 0
            && samples["ios-hand"].localState.isIdle() && samples["web-idle"].localState.isIdle();
    }));
    for (const char* busy : {"build-mac-1", "build-mac-2"}) {
        EXPECT_TRUE(samples[busy].localState.isBusy()) << busy;
        EXPECT_GE(samples[busy].processCount, 3) << busy;
        EXPECT_GT(samples[busy].memoryBytes, 32'000'000u) << busy;
        EXPECT_FALSE(samples[busy].startedByHand) << busy;
    }
    EXPECT_TRUE(samples["ios-hand"].startedByHand);
    EXPECT_FALSE(samples["web-idle"].startedByHand);
    EXPECT_FALSE(samples["web-spare"].startedByHand);
    EXPECT_TRUE(samples["web-offline"].localState.isOffline());
    EXPECT_TRUE(samples["build-dropped"].localState.isOffline());
}

} // namespace
} // namespace corvane::e2e
