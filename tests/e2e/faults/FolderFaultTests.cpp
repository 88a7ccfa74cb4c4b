// A runner folder deleted, replaced by another folder at the same path, or made unreadable in the
// middle of a clean and of a removal, on a simulated machine. The guards must refuse everything
// after the fault, and nothing may be deleted outside the runner's cleanable sections.

#include "FaultSeams.h"
#include "TreeInventory.h"

#include "state/RunnerFormatting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using Banner = PopoverViewModel::ResultBanner;

enum class FolderFault { deleted, replaced, madeUnreadable };

struct FolderFaultRow {
    const char* name;
    FolderFault fault;
    // What discovery makes of the runner's path after the fault (checked after the clean, whose
    // runner keeps its service); absent: a runner without an issue.
    std::optional<DiscoveryIssue> issueAfter;
    // Whether the clean's restart brings the runner back (a deleted folder has no program left).
    bool comesBack;
    // Why the removal guard refuses the folder after the fault.
    std::string removalRefusal;
};

void PrintTo(const FolderFaultRow& row, std::ostream* out) { *out << row.name; }

// Strikes the fault at the runner's folder; the items it removed itself are the only ones that
// may go missing afterwards.
std::vector<fs::path> strike(FolderFault fault, sim::Sandbox& sandbox, const std::string& name)
{
    const fs::path root = sandbox.runnerFolder(name);
    switch (fault) {
    case FolderFault::deleted:
        fs::remove_all(root);
        return {root};
    case FolderFault::replaced:
        sandbox.swapFolder(name);
        return {};
    case FolderFault::madeUnreadable:
        fs::permissions(root, fs::perms::none);
        return {};
    }
    return {};
}

void undo(FolderFault fault, const fs::path& root)
{
    if (fault == FolderFault::madeUnreadable)
        fs::permissions(root, fs::perms::owner_all);
}

// The inventories a fault test compares: before the action, at the fault, after the action.
struct Inventories {
    std::optional<TreeInventory> before;
    std::optional<TreeInventory> atFault;
    std::vector<fs::path> removedByFault;

    std::vector<fs::path> allowedAfterFault(const fs::path& launchdRecords) const
    {
        std::vector<fs::path> allowed = removedByFault;
        allowed.push_back(launchdRecords);
        return allowed;
    }
};

std::vector<fs::path> outsideCleanableSections(const std::vector<fs::path>& items, const fs::path& root)
{
    std::vector<fs::path> left;
    std::copy_if(items.begin(), items.end(), std::back_inserter(left),
                 [&](const fs::path& item) { return !liesInCleanableSection(item, root); });
    return left;
}

std::vector<fs::path> trashed(sim::Sandbox& sandbox)
{
    std::vector<fs::path> items;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sandbox.paths().dataHome() / "Trash" / "files", error))
        items.push_back(entry.path());
    return items;
}

class FolderFaultInTheMiddleOfAClean : public ::testing::TestWithParam<FolderFaultRow> {};

TEST_P(FolderFaultInTheMiddleOfAClean, SkipsEveryItemAfterItAndTouchesNothingElse)
{
    const FolderFaultRow& row = GetParam();
    sim::RunnerSpec web1 = runnerNamed("web-1");
    web1.withTwin = true;
    FaultSeams seams;
    CoordinatorOnMachine m(machineOf({web1, runnerNamed("web-2")}), seams.options());
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return vm.cleanableInactiveRunners().size() == 2; })) << m.describe();
    const RunnerSnapshot runner = m.snapshot("web-1");
    const fs::path home = m.sandbox().paths().home();
    const fs::path launchdRecords = m.sandbox().paths().launchdServices(::getuid());
    Inventories inventories{TreeInventory::of(home), std::nullopt, {}};
    seams.remover().afterFirstCleanupItem([&] {
        inventories.atFault = TreeInventory::of(home);
        inventories.removedByFault = strike(row.fault, m.sandbox(), "web-1");
    });

    m.run(vm.clean({runner}, everyCleanupSection));

    // What the next refresh shows at the runner's path, while the fault lasts.
    m.lightRefresh();
    const auto shown = std::find_if(vm.runners().begin(), vm.runners().end(),
                                    [&](const RunnerSnapshot& r) { return r.rootURL == runner.rootURL; });
    ASSERT_NE(shown, vm.runners().end()) << m.describe();
    EXPECT_EQ(shown->issue, row.issueAfter);
    // A folder that is gone has no identity, so its id is its path; another folder has another.
    EXPECT_EQ(shown->id == runner.id, row.fault == FolderFault::madeUnreadable);
    EXPECT_EQ(m.snapshot("web-2").issue, std::nullopt);
    undo(row.fault, runner.rootURL);
    const std::vector<FaultRemover::Attempt> attempts = seams.remover().cleanupAttempts();
    ASSERT_GE(attempts.size(), 2u);
    EXPECT_TRUE(attempts.front().deleted);
    for (std::size_t i = 1; i < attempts.size(); ++i)
        EXPECT_FALSE(attempts[i].deleted) << attempts[i].item;
    const std::string skipped = std::to_string(attempts.size() - 1);
    const std::string freed = RunnerFormatting::formatSize(attempts.front().size);
    const Banner expected = row.comesBack ? Banner{"Freed " + freed + " (" + skipped + " item(s) skipped).", false}
                                          : Banner{"Cleaned " + freed + ", but failed to restart: web-1.", true};
    EXPECT_EQ(vm.resultBanner(), expected);

    ASSERT_TRUE(inventories.atFault);
    const TreeInventory after = TreeInventory::of(home);
    const auto beforeFault = inventories.atFault->removedSince(*inventories.before);
    EXPECT_EQ(outside(outsideCleanableSections(beforeFault, runner.rootURL), {launchdRecords}), std::vector<fs::path>{});
    EXPECT_EQ(outside(after.removedSince(*inventories.atFault), inventories.allowedAfterFault(launchdRecords)),
              std::vector<fs::path>{});
    EXPECT_EQ(trashed(m.sandbox()), std::vector<fs::path>{});

    m.expectSecretsKept();
}

const auto folderFaults
    = ::testing::Values(FolderFaultRow{"deleted", FolderFault::deleted, DiscoveryIssue::folderMissing, false,
                                       "its folder holds no .runner"},
                        FolderFaultRow{"replaced", FolderFault::replaced, std::nullopt, true,
                                       "its folder is no longer the one that was found"},
                        FolderFaultRow{"madeUnreadable", FolderFault::madeUnreadable, DiscoveryIssue::needsAccess, true,
                                       "its folder holds no .runner"});

std::string rowName(const ::testing::TestParamInfo<FolderFaultRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, FolderFaultInTheMiddleOfAClean, folderFaults, rowName);

class FolderFaultInTheMiddleOfARemoval : public ::testing::TestWithParam<FolderFaultRow> {};

TEST_P(FolderFaultInTheMiddleOfARemoval, RefusesTheMoveAndTouchesNothing)
{
    const FolderFaultRow& row = GetParam();
    sim::RunnerSpec dropped = runnerNamed("old-1", sim::ServiceMode::installed);
    dropped.registered = false;
    dropped.withTwin = true;
    FaultSeams seams;
    CoordinatorOnMachine m(machineOf({dropped, runnerNamed("web-2")}), seams.options());
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return vm.unregisteredRunners().size() == 1 && m.snapshot("old-1").diskUsage; }))
        << m.describe();
    const RunnerSnapshot runner = m.snapshot("old-1");
    const fs::path home = m.sandbox().paths().home();
    const fs::path launchdRecords = m.sandbox().paths().launchdServices(::getuid());
    // The service's uninstall deletes these two before the folder is moved.
    const fs::path plist = m.sandbox().paths().launchAgents() / (*runner.launchAgentLabel + ".plist");
    std::vector<fs::path> uninstalled{plist, runner.rootURL / ".service"};
    std::sort(uninstalled.begin(), uninstalled.end());
    Inventories inventories{TreeInventory::of(home), std::nullopt, {}};
    seams.remover().beforeTrash([&] {
        inventories.atFault = TreeInventory::of(home);
        inventories.removedByFault = strike(row.fault, m.sandbox(), "old-1");
    });

    m.run(vm.remove(runner));

    undo(row.fault, runner.rootURL);
    EXPECT_EQ(vm.resultBanner(), (Banner{"Could not remove old-1: " + row.removalRefusal + ".", true}));
    ASSERT_TRUE(inventories.atFault) << "the removal never reached its move to the Trash";
    const TreeInventory after = TreeInventory::of(home);
    EXPECT_EQ(outside(inventories.atFault->removedSince(*inventories.before), {launchdRecords}), uninstalled);
    EXPECT_EQ(outside(after.removedSince(*inventories.atFault), inventories.allowedAfterFault(launchdRecords)),
              std::vector<fs::path>{});
    EXPECT_EQ(trashed(m.sandbox()), std::vector<fs::path>{});
    EXPECT_FALSE(vm.actionInProgress());
    m.expectSecretsKept();
}

INSTANTIATE_TEST_SUITE_P(Faults, FolderFaultInTheMiddleOfARemoval, folderFaults, rowName);

} // namespace
} // namespace corvane::e2e
