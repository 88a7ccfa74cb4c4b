// A ".runner" rewritten while the coordinator reads it, on a simulated machine: that runner shows
// as not configured for the one refresh, no other runner is affected, and the next refresh reads
// the new file.

#include "FaultSeams.h"

#include "JsonFile.h"
#include "config/RunnerConfig.h"
#include "filesystem/RunnerCoreError.h"
#include "model/CoordinatorCaches.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::string byteOrderMark = "\xEF\xBB\xBF";

bool decodes(const std::string& bytes)
{
    try {
        RunnerConfig::parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return true;
    } catch (const RunnerCoreError&) {
        return false;
    }
}

// The same runner registered again with a new agent id, written without the optional keys and
// without indentation: shorter than half the old file, so a read that had its first half sees
// the end of the file there.
std::string registeredAgain(const std::string& file, std::int64_t agentID)
{
    const std::string text = file.starts_with(byteOrderMark) ? file.substr(byteOrderMark.size()) : file;
    const nlohmann::ordered_json old = nlohmann::ordered_json::parse(text);
    const nlohmann::ordered_json config{{"agentId", agentID}, {"agentName", old.at("agentName")},
                                        {"gitHubUrl", old.at("gitHubUrl")}, {"workFolder", old.at("workFolder")}};
    return byteOrderMark + config.dump();
}

const RunnerSnapshot* shownAt(const PopoverViewModel& vm, const fs::path& root)
{
    for (const RunnerSnapshot& runner : vm.runners())
        if (runner.rootURL == root)
            return &runner;
    return nullptr;
}

TEST(RunnerFileRewrittenWhileRead, ShowsThatRunnerNotConfiguredOnceAndTheNewFileAtTheNextRefresh)
{
    sim::RunnerSpec first = runnerNamed("mac-1");
    first.folder = "actions-runners/first"; // so the name shown without a configuration differs
    FaultSeams seams;
    CoordinatorOnMachine m(machineOf({first, runnerNamed("web-2")}), seams.options());
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return vm.runners().size() == 2 && m.snapshot("mac-1").localState.isIdle(); }))
        << m.describe();
    const RunnerSnapshot before = m.snapshot("mac-1");
    const fs::path file = before.rootURL / ".runner";
    const std::int64_t newAgentID = vm.caches().agentIDsByRunnerID.at(before.id) + 1000;
    seams.reader().tearNextRead(file, registeredAgain(sim::readTextFile(file), newAgentID));

    m.lightRefresh();

    ASSERT_TRUE(seams.reader().tornBytes()) << "discovery never read the file";
    ASSERT_FALSE(decodes(*seams.reader().tornBytes())) << *seams.reader().tornBytes();
    const RunnerSnapshot* torn = shownAt(vm, before.rootURL);
    ASSERT_NE(torn, nullptr) << m.describe();
    EXPECT_EQ(torn->issue, DiscoveryIssue::notConfigured);
    EXPECT_EQ(torn->name, "first");
    EXPECT_EQ(torn->id, before.id);
    EXPECT_EQ(m.snapshot("web-2").issue, std::nullopt);
    EXPECT_TRUE(m.snapshot("web-2").localState.isIdle());

    m.lightRefresh();

    const RunnerSnapshot& after = m.snapshot("mac-1");
    EXPECT_EQ(after.issue, std::nullopt);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(vm.caches().agentIDsByRunnerID.at(after.id), newAgentID);
    EXPECT_TRUE(after.localState.isIdle()) << m.describe();
    m.expectSecretsKept();
}

} // namespace
} // namespace corvane::e2e
