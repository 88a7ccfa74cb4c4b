/*
 * Has the view model remove a runner that GitHub dropped and checks what the scripted machine,
 * command runner, GitHub client and remover saw. The usual order is a refresh that finds the
 * runner, one change to the scene, then the removal, so the snapshot handed over predates the
 * change. A removal that goes through checks everything but the service, stops and uninstalls the
 * service, then passes the remover's own guard before the folder goes to the Trash. Failures end
 * at different points on that path, which is why tests compare commands, trashed folders, refusals
 * and the closing banner.
 */
#include "CoordinatorHarness.h"
#include "TableCases.h"

#include "state/RunnerFormatting.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

using namespace testing;

const RunnerSpec dropped{"dropped-1", 9};
// Compared with a command's whole argument list, both to trigger the deletion of the plist and to
// script the outcome of the uninstall.
const Arguments uninstall = {"uninstall"};

// A test calls droppedRunner, then sets up its fault, then calls remove, then checks. The order
// matters: root is empty until droppedRunner has run, and commandsRun and expectFinished depend on
// the command mark and the clock step that remove makes.
class RemoveTest : public ::testing::Test {
protected:
    PopoverViewModel& vm() { return h.viewModel(); }

    // A runner GitHub no longer lists, with 2 MB of checkouts; its svc.sh deletes the plist.
    RunnerSnapshot droppedRunner(const RunnerSpec& spec = dropped)
    {
        root = h.addRunner(spec);
        h.files->addFile(root + "/_work/app/a.bin", 2'000'000);
        // The hook outlives this call, so it copies spec instead of keeping the reference. It acts
        // only on the exact uninstall arguments; the commands of the refresh below leave the plist
        // alone.
        h.onCommand = [this, spec](const CommandSpec& command) {
            if (command.arguments == uninstall)
                h.files->remove(CoordinatorHarness::plistOf(spec));
        };
        // What the snapshot should show must be in place before this refresh. A fault set up
        // afterwards is one the removal has to discover for itself.
        h.fullRefresh();
        return h.snapshot(spec.name);
    }

    void remove(const RunnerSnapshot& runner)
    {
        // The refresh has run commands of its own, so their number is marked here and commandsRun
        // skips them.
        commandsBefore = h.commands->received().size();
        // Starting on the confirmation screen gives the later check for the popover a meaning: the
        // removal itself must have left this screen.
        vm().setScreen(PopoverViewModel::Screen::removeConfirm(runner));
        // One second passes so that the view model's last time lags behind the clock until
        // something rebuilds it.
        h.advance(1);
        h.run(vm().remove(runner));
    }

    std::vector<Arguments> commandsRun() const
    {
        const auto all = h.commands->receivedArguments();
        // With 5 commands recorded before the removal and 7 after it, this returns the last 2, in
        // the order they ran.
        return {all.begin() + static_cast<std::ptrdiff_t>(commandsBefore), all.end()};
    }

    void expectFinished(const Banner& banner, bool rebuilt)
    {
        EXPECT_EQ(vm().resultBanner(), banner);
        EXPECT_EQ(vm().screen(), PopoverViewModel::Screen::popover());
        EXPECT_FALSE(vm().actionInProgress());
        // Tells a rebuild by its time. If the last rebuild was at second 15, remove moves the
        // clock to 16: now() equals the clock only when the removal rebuilt the list, and
        // otherwise stays at 15.
        EXPECT_EQ(vm().now() == h.clock, rebuilt);
    }

    CoordinatorHarness h;
    std::string root;
    std::size_t commandsBefore = 0;
};

TEST_F(RemoveTest, ADroppedRunnerIsStoppedUninstalledAndMovedToTheTrash)
{
    const RunnerSnapshot runner = droppedRunner();
    // Exit code 3 is launchd's answer for a service that is not loaded. The removal must go on to
    // the uninstall, since there is nothing left to stop.
    h.commands->respond(CoordinatorHarness::stopArguments(dropped), ScriptedCommandRunner::failure(3));

    remove(runner);

    EXPECT_EQ(commandsRun(), (std::vector<Arguments>{CoordinatorHarness::stopArguments(dropped), uninstall}));
    const auto& calls = h.gitHub->calls();
    EXPECT_EQ(calls.back(), (ScriptedGitHubClient::Call{"runner", CoordinatorHarness::slugOf(dropped.repo)}))
        << "GitHub's 404 for the runner itself came last";
    EXPECT_EQ(h.commands->received().back().executableURL, root + "/svc.sh");
    EXPECT_EQ(h.commands->received().back().workingDirectory, root);
    EXPECT_EQ(h.remover->trashed(), (std::vector<std::string>{root}));
    // The size comes from the snapshot taken before the removal, when the checkouts were still on
    // disk.
    const std::string size = RunnerFormatting::formatSize(runner.diskUsage->totalBytes());
    expectFinished({"Moved dropped-1 to the Trash (" + size + "). Empty the Trash to free space.", false}, true);
    // The rebuild has taken the runner off the list, so looking it up by name throws.
    EXPECT_THROW(h.snapshot(dropped.name), std::runtime_error);
}

TEST_F(RemoveTest, AnUninstallThatFailsEndsTheRemovalAndLeavesTheFolder)
{
    // Two ways to fail: svc.sh runs and exits with an error, or it cannot be launched. The first
    // names the uninstall in its banner, the second only the removal.
    struct Row {
        ScriptedCommandRunner::Outcome outcome;
        std::string message;
    };
    const Row rows[] = {{ScriptedCommandRunner::failure(1), "Could not uninstall service for dropped-1."},
                        {CommandRunnerError::launchFailed(), "Could not remove dropped-1."}};
    // One snapshot serves both rows, because a failed uninstall leaves the folder where it was
    // found. Each call to remove marks the commands and steps the clock again.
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
    // The last value leaves the runner without a LaunchAgent, so there is neither a service to
    // stop nor a plist for the uninstall to delete.
    const RunnerSpec bare{"bare-1", 8, "octo/app", false};
    // With no plist pointing to the folder, it is found through the added roots. They have to be
    // set before droppedRunner refreshes.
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
    // Only an explicit false lets the removal through. An unknown registration is refused just
    // like a true one.
    for (const Row row : {Row{false, true}, Row{true, false}, Row{std::nullopt, false}}) {
        // Each row gets its own harness, so no GitHub answer or trashed folder carries over from
        // the row before. The fixture's h and its helpers play no part here.
        CoordinatorHarness fresh;
        fresh.addedRoots = {fresh.addRunner(dropped)};
        fresh.files->remove(CoordinatorHarness::plistOf(dropped));
        fresh.run(fresh.viewModel().lightRefresh()); // no GitHub pass: nothing cached
        RunnerSnapshot runner = fresh.snapshot(dropped.name);
        // Without a label the removal skips the stop and the uninstall, which leaves the
        // registration as the one thing that decides the outcome.
        runner.launchAgentLabel.reset();
        runner.isRegisteredOnGitHub = row.registered;

        fresh.run(fresh.viewModel().remove(runner));

        EXPECT_EQ(fresh.remover->trashed().size(), row.removed ? 1u : 0u);
        // A snapshot without disk usage reports the size of nothing.
        const Banner expected = row.removed
            ? Banner{"Moved dropped-1 to the Trash (0 MB). Empty the Trash to free space.", false}
            : Banner{"Could not remove dropped-1: GitHub has not confirmed that it dropped the runner.", true};
        EXPECT_EQ(fresh.viewModel().resultBanner(), expected);
    }
}

TEST_F(RemoveTest, APlistLeftBehindByTheUninstallMakesTheGuardRefuse)
{
    const RunnerSnapshot runner = droppedRunner();
    // Without the hook the uninstall still succeeds, but the plist stays on disk.
    h.onCommand = nullptr;

    remove(runner);

    EXPECT_TRUE(h.remover->trashed().empty());
    // The service can only be judged after the uninstall, so this refusal comes from the remover
    // and is counted. Refusals found before the service is touched leave the count at 0.
    EXPECT_EQ(h.remover->refusals(), 1);
    expectFinished({"Could not remove dropped-1: its service is still installed.", true}, false);
}

TEST_F(RemoveTest, AProcessFoundWorkingInsideOrOneTheTableCouldNotJudgeMakesTheGuardRefuse)
{
    ProcessInfoSnapshot shell;
    shell.pid = 4242;
    shell.executablePath = "/bin/zsh";
    // The second pass has no process to show, yet it must be refused too: an empty list proves
    // nothing when some process could not be judged.
    for (bool everyProcessJudged : {true, false}) {
        SCOPED_TRACE(everyProcessJudged ? "a shell working inside" : "a process the table could not judge");
        const RunnerSnapshot runner = droppedRunner();
        // Set after the runner was found, so the refresh in droppedRunner does not depend on this
        // answer.
        h.processes->setProcessesWorkingInside(everyProcessJudged ? std::vector{shell} : std::vector<ProcessInfoSnapshot>{},
                                               everyProcessJudged);

        remove(runner);

        EXPECT_TRUE(h.files->fileExists(root));
        EXPECT_TRUE(h.remover->trashed().empty());
        expectFinished({everyProcessJudged
                            ? "Could not remove dropped-1: a process works in its folder or runs from it."
                            : "Could not remove dropped-1: not every process could be checked for whether it works in its folder.",
                        true},
                       false);
    }
}

TEST_F(RemoveTest, AFolderTheTrashLeavesInPlaceIsAPartialRemovalThatStillRebuilds)
{
    const RunnerSnapshot runner = droppedRunner();
    h.remover->leaveInPlaceOnTrash(root);

    remove(runner);

    // An error banner together with a rebuild: the service is already uninstalled, so the old list
    // would be out of date even though the folder is still there.
    expectFinished({"Removed dropped-1 partially: folder or service plist still exists.", true}, true);
}

TEST_F(RemoveTest, AFailedMoveToTheTrashCouldNotRemove)
{
    const RunnerSnapshot runner = droppedRunner();
    h.remover->failTrashOf(root);

    remove(runner);

    EXPECT_TRUE(h.files->fileExists(root));
    // Unlike a partial removal, a move that failed outright does not rebuild the list.
    expectFinished({"Could not remove dropped-1: moving it to the Trash failed.", true}, false);
}

// One reason to refuse. The name also becomes the test's name, so it must be unique and made of
// letters, digits or underscores only.
struct RemovalRefusalRow {
    const char* name;
    std::function<void(CoordinatorHarness&, const std::string& root)> fault; // after the runner was found
    // The middle of the banner, without the runner's name or the final full stop, which the test
    // adds.
    std::string why;
};

// Makes GoogleTest print a row by its name instead of dumping its bytes.
void PrintTo(const RemovalRefusalRow& row, std::ostream* out) { *out << row.name; }

class RemoveRefusalTest : public RemoveTest, public ::testing::WithParamInterface<RemovalRefusalRow> {};

// Everything the guard checks but the service is checked before the service is touched: a refusal
// stops nothing, uninstalls nothing and says why.
TEST_P(RemoveRefusalTest, ARemovalTheGuardWouldRefuseChangesNothing)
{
    const RemovalRefusalRow& row = GetParam();
    // This fault cannot wait for row.fault: the refresh inside droppedRunner has to see the runner
    // listed already. Its own fault function is therefore empty.
    if (std::string(row.name) == "stillListedOnGitHub")
        h.listOnGitHub(dropped.repo, {CoordinatorHarness::gitHubRunner(dropped)});
    const RunnerSnapshot runner = droppedRunner();
    row.fault(h, root);

    remove(runner);

    EXPECT_TRUE(commandsRun().empty());
    EXPECT_TRUE(h.files->fileExists(CoordinatorHarness::plistOf(dropped)));
    EXPECT_TRUE(h.remover->trashed().empty());
    // The removal gave up before it asked the remover, so the remover had nothing to refuse.
    EXPECT_EQ(h.remover->refusals(), 0);
    expectFinished({"Could not remove dropped-1: " + row.why + ".", true}, false);
}

ProcessInfoSnapshot shellIn(const std::string& folder, std::int32_t pid)
{
    // The executable lies outside the runner's folder, so only the working directory ties this
    // shell to it.
    ProcessInfoSnapshot shell;
    shell.pid = pid;
    shell.ppid = 1;
    shell.uid = userID;
    shell.executablePath = "/bin/zsh";
    shell.workingDirectory = folder;
    return shell;
}

INSTANTIATE_TEST_SUITE_P(
    All, RemoveRefusalTest,
    ::testing::Values(
        RemovalRefusalRow{"stillListedOnGitHub", [](CoordinatorHarness&, const std::string&) {},
                          "GitHub has not confirmed that it dropped the runner"},
        RemovalRefusalRow{"aShellInTheFolder",
                          [](CoordinatorHarness& h, const std::string& root) {
                              // The shell sits two levels below the root: working anywhere inside
                              // the folder counts, not just at its top.
                              h.processes->setProcessesWorkingInside({shellIn(root + "/_work/app", 700)});
                          },
                          "a process works in its folder or runs from it"},
        RemovalRefusalRow{"folderReplaced",
                          [](CoordinatorHarness& h, const std::string& root) { h.files->renewIdentity(root); },
                          "its folder is no longer the one that was found"},
        RemovalRefusalRow{"dotRunnerGone",
                          [](CoordinatorHarness& h, const std::string& root) { h.files->remove(root + "/.runner"); },
                          "its folder holds no .runner"},
        RemovalRefusalRow{"trashBehindALink",
                          [](CoordinatorHarness& h, const std::string&) { h.remover->makeTrashUnusable(TrashFailure::linkOnTheWay); },
                          "a symbolic link lies on the way to the Trash"},
        RemovalRefusalRow{"trashOnAnotherFileSystem",
                          [](CoordinatorHarness& h, const std::string&) {
                              h.remover->makeTrashUnusable(TrashFailure::otherFileSystem);
                          },
                          "the Trash is on another file system, and the folder is never copied"}),
    [](const ::testing::TestParamInfo<RemovalRefusalRow>& row) { return std::string(row.param.name); });

class RemoveUnconfirmedTest : public RemoveTest, public ::testing::WithParamInterface<SingleRunnerAnswerRow> {};

// The list said dropped; only GitHub's 404 for the runner itself lets the removal touch anything.
TEST_P(RemoveUnconfirmedTest, ARunnerGitHubDoesNotAnswer404ForIsLeftAlone)
{
    const RunnerSnapshot runner = droppedRunner();
    // An answer holds either a runner or an error. Only the missedByThePagedList row holds a
    // runner, so this is false for the three errors.
    const bool stillRegistered = std::holds_alternative<std::optional<GitHubRunner>>(GetParam().answer);
    // Replaces the answer after the refresh, so the cached state still says dropped while the
    // direct question gets a different reply.
    h.gitHub->setRunner(CoordinatorHarness::slugOf(dropped.repo), dropped.agentID, GetParam().answer);
    // Forgets the calls of the refresh, so the check below sees exactly the one question the
    // removal asks.
    h.gitHub->clearCalls();

    remove(runner);

    EXPECT_EQ(h.gitHub->calls(), (std::vector<ScriptedGitHubClient::Call>{{"runner", CoordinatorHarness::slugOf(dropped.repo)}}));
    EXPECT_TRUE(commandsRun().empty());
    EXPECT_TRUE(h.remover->trashed().empty());
    expectFinished({"Could not remove dropped-1: GitHub has not confirmed that it dropped the runner.", true}, false);
    // A runner GitHub still has shows as registered at once.
    EXPECT_EQ(h.snapshot(dropped.name).isRegisteredOnGitHub, stillRegistered ? std::optional(true) : std::optional(false));
}

INSTANTIATE_TEST_SUITE_P(
    All, RemoveUnconfirmedTest,
    ::testing::Values(SingleRunnerAnswerRow{"missedByThePagedList", std::optional(CoordinatorHarness::gitHubRunner(dropped))},
                      SingleRunnerAnswerRow{"rateLimited", GitHubError::rateLimited()},
                      SingleRunnerAnswerRow{"unreachable", GitHubError::networkError()},
                      SingleRunnerAnswerRow{"signedOut", GitHubError::signedOut()}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

// The service's own processes end with its stop, so they do not hold the removal back.
TEST_F(RemoveTest, TheServicesOwnListenerDoesNotHoldTheRemovalBack)
{
    h.answerLaunchd(dropped, 400, 3, 1);
    h.processes->setProcesses({CoordinatorHarness::listener(dropped.name, 401, 400)});
    const RunnerSnapshot runner = droppedRunner();
    // Must come after droppedRunner, which installs its own hook and would overwrite this one. For
    // the same reason it deletes the plist itself, or the guard would refuse.
    h.onCommand = [this](const CommandSpec& command) {
        // The listener disappears only once launchd boots the service out. It is therefore still
        // running when the removal makes its first checks, and they must not count it against the
        // folder.
        if (command.arguments.front() == "bootout")
            h.processes->setProcesses({});
        if (command.arguments == uninstall)
            h.files->remove(CoordinatorHarness::plistOf(dropped));
    };

    remove(runner);

    EXPECT_EQ(commandsRun(), (std::vector<Arguments>{CoordinatorHarness::stopArguments(dropped), uninstall}));
    EXPECT_EQ(h.remover->trashed(), (std::vector<std::string>{root}));
}

} // namespace
} // namespace corvane
