// A process working inside a runner folder in a way only the folder's identity shows: another
// user's, deeper than PATH_MAX, a thread with a working folder of its own, through a bind mount of
// the folder or of its work folder alone (a container job's volume), or one that is not dumpable. While it works there, a clean deletes nothing of the
// folder and a removal leaves it where it is.

#include "FaultSeams.h"
#include "FolderOccupant.h"
#include "TreeInventory.h"
#include "UnprivilegedChild.h"

#include "filesystem/SystemFileSystemReader.h"
#include "safety/CleanupPlanBuilder.h"
#include "state/RunnerFormatting.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using Banner = PopoverViewModel::ResultBanner;
using Way = testing::FolderOccupant::Way;

struct OccupantRow {
    const char* name;
    Way way;
    bool anotherUser = false;
    bool volume = false; // a bind mount of the work folder alone, as a container job has
};

fs::path firstCheckout(const fs::path& root)
{
    for (const auto& entry : fs::directory_iterator(root / "_work"))
        if (!entry.path().filename().string().starts_with("_"))
            return entry.path();
    return {};
}

// An occupant of `work`, a folder inside the runner folder `root`; through a bind mount of `root`
// at `alias` when the row says so.
std::unique_ptr<testing::FolderOccupant> occupy(const OccupantRow& row, const fs::path& root, const fs::path& work,
                                                const fs::path& alias)
{
    const std::optional<uid_t> user = row.anotherUser ? std::optional(testing::unprivilegedUserID) : std::nullopt;
    if (row.way != Way::bindMountAlias)
        return std::make_unique<testing::FolderOccupant>(row.way, work, user);
    fs::create_directories(alias);
    const fs::path bound = row.volume ? root / "_work" : root;
    return std::make_unique<testing::FolderOccupant>(row.way, bound, user, alias, fs::relative(work, bound).string());
}

void PrintTo(const OccupantRow& row, std::ostream* out) { *out << row.name; }

class ProcessWorkingInsideARunnerFolder : public ::testing::TestWithParam<OccupantRow> {};

TEST_P(ProcessWorkingInsideARunnerFolder, KeepsACleanAndARemovalAway)
{
    const OccupantRow& row = GetParam();
    if (::geteuid() != 0 && (row.anotherUser || row.way == Way::bindMountAlias))
        GTEST_SKIP() << "another user's process and a bind mount need root";
    sim::RunnerSpec dropped = runnerNamed("old-1", sim::ServiceMode::installed);
    dropped.registered = false;
    CoordinatorOnMachine m(machineOf({runnerNamed("web-off", sim::ServiceMode::installed), dropped}));
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] {
        return vm.unregisteredRunners().size() == 1 && m.snapshot("web-off").diskUsage && m.snapshot("old-1").diskUsage;
    })) << m.describe();
    const RunnerSnapshot web = m.snapshot("web-off");
    const RunnerSnapshot old = m.snapshot("old-1");
    const fs::path checkout = firstCheckout(web.rootURL);
    ASSERT_FALSE(checkout.empty());
    const auto inWeb = occupy(row, web.rootURL, checkout, m.sandbox().paths().root() / "alias-web");
    const auto inOld = occupy(row, old.rootURL, old.rootURL / "_work", m.sandbox().paths().root() / "alias-old");
    ASSERT_TRUE(inWeb->ready() && inOld->ready());
    const std::size_t planned
        = CleanupPlanBuilder::build(web.rootURL, web.workFolderName, everyCleanupSection, SystemFileSystemReader()).itemsToDelete.size();
    ASSERT_GT(planned, 0u);

    m.run(vm.clean({web}, everyCleanupSection));

    EXPECT_EQ(vm.resultBanner(), (Banner{"Freed " + RunnerFormatting::formatSize(0) + " (" + std::to_string(planned)
                                             + " item(s) skipped).",
                                         false}));
    EXPECT_TRUE(fs::is_directory(checkout));

    m.run(vm.remove(old));

    // Root judges every process; a user cannot judge an undumpable one of its own, which refuses too.
    const std::string why = ::geteuid() != 0 && row.way == Way::notDumpable
                                ? "not every process could be checked for whether it works in its folder"
                                : "a process works in its folder or runs from it";
    EXPECT_EQ(vm.resultBanner(), (Banner{"Could not remove old-1: " + why + ".", true}));
    EXPECT_TRUE(fs::exists(old.rootURL / ".runner"));
    m.expectSecretsKept();
}

INSTANTIATE_TEST_SUITE_P(Faults, ProcessWorkingInsideARunnerFolder,
                         ::testing::Values(OccupantRow{"anotherUsersShell", Way::workingDirectory, true},
                                           OccupantRow{"deeperThanPathMax", Way::deeperThanPathMax},
                                           OccupantRow{"aThreadOfItsOwn", Way::threadOnly},
                                           OccupantRow{"throughABindMount", Way::bindMountAlias},
                                           OccupantRow{"inAVolumeOfTheWorkFolder", Way::bindMountAlias, false, true},
                                           OccupantRow{"notDumpable", Way::notDumpable}),
                         [](const ::testing::TestParamInfo<OccupantRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace corvane::e2e
