#include "CoordinatorHarness.h"

#include "state/RunnerFormatting.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;

const RunnerSpec dropped{"dropped-1", 9};
const Arguments uninstall = {"uninstall"};

class RemoveTest : public ::testing::Test {
protected:
    PopoverViewModel& vm() { return h.viewModel(); }

    // A runner GitHub no longer lists, with 2 MB of checkouts; its svc.sh deletes the plist.
    RunnerSnapshot droppedRunner(const RunnerSpec& spec = dropped)
    {
        root = h.addRunner(spec);
        h.files->addFile(root + "/_work/app/a.bin", 2'000'000);
        h.onCommand = [this, spec](const CommandSpec& command) {
            if (command.arguments == uninstall)
                h.files->remove(CoordinatorHarness::plistOf(spec));
        };
        h.fullRefresh();
        return h.snapshot(spec.name);
    }

    void remove(const RunnerSnapshot& runner)
    {
        commandsBefore = h.commands->received().size();
        vm().setScreen(PopoverViewModel::Screen::removeConfirm(runner));
        h.advance(1);
        h.run(vm().remove(runner));
    }

    std::vector<Arguments> commandsRun() const
    {
        const auto all = h.commands->receivedArguments();
        return {all.begin() + static_cast<std::ptrdiff_t>(commandsBefore), all.end()};
    }

    void expectFinished(const Banner& banner, bool rebuilt)
    {
        EXPECT_EQ(vm().resultBanner(), banner);
        EXPECT_EQ(vm().screen(), PopoverViewModel::Screen::popover());
        EXPECT_FALSE(vm().actionInProgress());
        EXPECT_EQ(vm().now() == h.clock, rebuilt);
    }

    CoordinatorHarness h;
    std::string root;
    std::size_t commandsBefore = 0;
};

TEST_F(RemoveTest, ADroppedRunnerIsStoppedUninstalledAndMovedToTheTrash)
{
    const RunnerSnapshot runner = droppedRunner();
    h.commands->respond(CoordinatorHarness::stopArguments(dropped), ScriptedCommandRunner::failure(3));

    remove(runner);

    EXPECT_EQ(commandsRun(), (std::vector<Arguments>{CoordinatorHarness::stopArguments(dropped), uninstall}));
    EXPECT_EQ(h.commands->received().back().executableURL, root + "/svc.sh");
    EXPECT_EQ(h.commands->received().back().workingDirectory, root);
    EXPECT_EQ(h.remover->trashed(), (std::vector<std::string>{root}));
    const std::string size = RunnerFormatting::formatSize(runner.diskUsage->totalBytes());
    expectFinished({"Moved dropped-1 to the Trash (" + size + "). Empty the Trash to free space.", false}, true);
    EXPECT_THROW(h.snapshot(dropped.name), std::runtime_error);
}

TEST_F(RemoveTest, AnUninstallThatFailsEndsTheRemovalAndLeavesTheFolder)
{
    struct Row {
        ScriptedCommandRunner::Outcome outcome;
        std::string message;
    };
    const Row rows[] = {{ScriptedCommandRunner::failure(1), "Could not uninstall service for dropped-1."},
                        {CommandRunnerError::launchFailed(), "Could not remove dropped-1."}};
    const RunnerSnapshot runner = droppedRunner();
    for (const Row& row : rows) {
        h.commands->respond(uninstall, row.outcome);
        remove(runner);

        EXPECT_TRUE(h.remover->trashed().empty());
        EXPECT_TRUE(h.files->fileExists(root));
        expectFinished({row.message, true}, false);
    }
}

TEST_F(RemoveTest, ARunnerWithoutALaunchAgentGoesStraightToTheGuard)
{
    const RunnerSpec bare{"bare-1", 8, "octo/app", false};
    h.addedRoots = {CoordinatorHarness::rootOf(bare.name)};
    const RunnerSnapshot runner = droppedRunner(bare);

    remove(runner);

    EXPECT_TRUE(commandsRun().empty());
    EXPECT_EQ(h.remover->trashed(), (std::vector<std::string>{root}));
}

TEST_F(RemoveTest, WithoutACachedStateOnlyASnapshotSayingUnregisteredPassesTheGuard)
{
    struct Row {
        std::optional<bool> registered;
        bool removed;
    };
    for (const Row row : {Row{false, true}, Row{true, false}, Row{std::nullopt, false}}) {
        CoordinatorHarness fresh;
        fresh.addedRoots = {fresh.addRunner(dropped)};
        fresh.files->remove(CoordinatorHarness::plistOf(dropped));
        fresh.run(fresh.viewModel().lightRefresh()); // no GitHub pass: nothing cached
        RunnerSnapshot runner = fresh.snapshot(dropped.name);
        runner.launchAgentLabel.reset();
        runner.isRegisteredOnGitHub = row.registered;

        fresh.run(fresh.viewModel().remove(runner));

        EXPECT_EQ(fresh.remover->trashed().size(), row.removed ? 1u : 0u);
        // A snapshot without disk usage reports the size of nothing.
        const Banner expected = row.removed
            ? Banner{"Moved dropped-1 to the Trash (0 MB). Empty the Trash to free space.", false}
            : Banner{"Could not remove dropped-1.", true};
        EXPECT_EQ(fresh.viewModel().resultBanner(), expected);
    }
}

TEST_F(RemoveTest, APlistLeftBehindByTheUninstallMakesTheGuardRefuse)
{
    const RunnerSnapshot runner = droppedRunner();
    h.onCommand = nullptr;

    remove(runner);

    EXPECT_TRUE(h.remover->trashed().empty());
    EXPECT_EQ(h.remover->refusals(), 1);
    expectFinished({"Could not remove dropped-1.", true}, false);
}

TEST_F(RemoveTest, AProcessFoundWorkingInsideOrOneTheTableCouldNotJudgeMakesTheGuardRefuse)
{
    ProcessInfoSnapshot shell;
    shell.pid = 4242;
    shell.executablePath = "/bin/zsh";
    for (bool everyProcessJudged : {true, false}) {
        SCOPED_TRACE(everyProcessJudged ? "a shell working inside" : "a process the table could not judge");
        const RunnerSnapshot runner = droppedRunner();
        h.processes->setProcessesWorkingInside(everyProcessJudged ? std::vector{shell} : std::vector<ProcessInfoSnapshot>{},
                                               everyProcessJudged);

        remove(runner);

        EXPECT_TRUE(h.files->fileExists(root));
        EXPECT_TRUE(h.remover->trashed().empty());
        expectFinished({"Could not remove dropped-1.", true}, false);
    }
}

TEST_F(RemoveTest, AFolderTheTrashLeavesInPlaceIsAPartialRemovalThatStillRebuilds)
{
    const RunnerSnapshot runner = droppedRunner();
    h.remover->leaveInPlaceOnTrash(root);

    remove(runner);

    expectFinished({"Removed dropped-1 partially: folder or service plist still exists.", true}, true);
}

TEST_F(RemoveTest, AFailedMoveToTheTrashCouldNotRemove)
{
    const RunnerSnapshot runner = droppedRunner();
    h.remover->failTrashOf(root);

    remove(runner);

    EXPECT_TRUE(h.files->fileExists(root));
    expectFinished({"Could not remove dropped-1.", true}, false);
}

TEST_F(RemoveTest, ARunnerGitHubStillListsIsRefused)
{
    h.listOnGitHub(dropped.repo, {CoordinatorHarness::gitHubRunner(dropped)});
    const RunnerSnapshot runner = droppedRunner();

    remove(runner);

    EXPECT_EQ(h.remover->refusals(), 1);
    expectFinished({"Could not remove dropped-1.", true}, false);
}

} // namespace
} // namespace corvane
