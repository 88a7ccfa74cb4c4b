/*
 * Runs the removal flow over scripted GitHub, process, file, Trash and command collaborators, and
 * checks that the banner tells what became of the runner's folder. The scene is a dropped runner
 * whose removal succeeds, and a case changes it before the flow is awaited. The suites split by
 * how far a removal gets: refused with nothing changed, ended by a failed uninstall with the
 * folder kept, or past its checks to the Trash or a late failure. A last test withdraws the
 * caller's wish and expects no further change.
 */
#include "AsyncTest.h"
#include "DroppedRunnerScene.h"
#include "TableCases.h"
#include "model/flows/RemovalFlow.h"
#include "services/SystemdServiceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace testing;

// The false gives it no service, so its plain removal sends no command at all; the systemd case
// below attaches a unit by hand.
const RunnerSpec bare1{"bare-1", 8, "octo/app", false};
const Arguments uninstall = {"uninstall"};

// A dropped runner whose svc.sh uninstall deletes its plist, and the removal flow run over it alone.
struct RemovalScene : DroppedRunnerScene {
    explicit RemovalScene(const RunnerSpec& runnerSpec = dropped1) : DroppedRunnerScene(runnerSpec)
    {
        // The flag is read when the command arrives, so a case may still change it after the scene
        // is built.
        machine.onCommand = [this](const CommandSpec& command) {
            if (command.arguments == uninstall && uninstallDeletesThePlist)
                machine.files->remove(FlowCollaborators::plistOf(this->spec));
        };
    }

    flows::RemovalOutcome remove(std::function<bool()> wanted = {})
    {
        // Without overrides the runner is described by dropped() at this moment, so changes a case
        // made to the folder are part of what was found. An empty wanted is passed on unchanged,
        // and the flow then runs to its end.
        return awaitTask(flows::remove(collaborators ? collaborators : machine.completed(),
                                       {inputs ? *inputs : dropped(), servicePID}, std::move(wanted)));
    }

    bool changedNothing() const
    {
        // Looks for three traces of a removal: a command, something in the Trash, a missing plist.
        // It suits only a runner that has a plist to begin with.
        return machine.commands->received().empty() && machine.remover->trashed().empty()
            && machine.files->fileExists(FlowCollaborators::plistOf(spec));
    }

    bool uninstallDeletesThePlist = true;
    std::optional<std::int32_t> servicePID;
    std::optional<flows::DroppedRunner> inputs; // none: dropped()
    std::shared_ptr<const CoordinatorCollaborators> collaborators; // none: the machine's
};

// How a removal that got past its checks ends, and that the banner says what really happened.
struct EndingCase {
    const char* name;
    RunnerSpec spec;
    std::function<void(RemovalScene&)> arrange;
    Banner banner;
    bool rebuild;
    std::vector<Arguments> commands;
};
CORVANE_TABLE_CASE_PRINTS(EndingCase, row.name)

class RemovalEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(RemovalEnding, TheOutcomeSaysWhatHappenedToTheFolder)
{
    const EndingCase& row = GetParam();
    RemovalScene scene(row.spec);
    row.arrange(scene);

    const flows::RemovalOutcome outcome = scene.remove();

    EXPECT_EQ(outcome.banner, row.banner);
    EXPECT_EQ(outcome.rebuild, row.rebuild);
    EXPECT_FALSE(outcome.stillRegistered.has_value());
    EXPECT_EQ(scene.machine.commands->receivedArguments(), row.commands);
    // Ties the banner to the disk: in these rows an error means the folder is still there and
    // success that it is gone. A row that ends in an error after the folder went would need its
    // own check.
    EXPECT_EQ(scene.machine.files->fileExists(scene.root), outcome.banner.isError);
}

// A callable that does nothing rather than an empty std::function, which would throw when the test
// calls it.
const auto nothing = [](RemovalScene&) {};
const std::vector<Arguments> stopAndUninstall = {FlowCollaborators::stopArguments(dropped1), uninstall};

// A move to the Trash that fails asks for no rebuild, while one that leaves the folder behind
// without failing is a partial removal and asks for one. A plist that outlives the uninstall ends
// the removal with the folder kept.
INSTANTIATE_TEST_SUITE_P(
    All, RemovalEnding,
    ::testing::Values(
        EndingCase{"movedToTheTrash", dropped1, nothing,
                   {"Moved dropped-1 to the Trash (2 MB). Empty the Trash to free space.", false}, true, stopAndUninstall},
        EndingCase{"withoutAServiceStraightToTheGuard", bare1, nothing,
                   {"Moved bare-1 to the Trash (2 MB). Empty the Trash to free space.", false}, true, {}},
        EndingCase{"theServicesOwnListenerDoesNotHoldItBack", dropped1,
                   [](RemovalScene& scene) {
                       // The listener is made with 401 and 400, its own process and its parent,
                       // and 400 is the service's, so it counts as part of the service and not as
                       // a stranger using the folder.
                       scene.servicePID = 400;
                       scene.machine.processes->setProcesses({FlowCollaborators::listener(dropped1.name, 401, 400)});
                       // Takes the place of the scene's hook, so it does both jobs: the listener
                       // vanishes with the bootout, as a stopped service's would, and the plist
                       // goes with the uninstall. Without the second, the removal would end with
                       // the service still installed.
                       scene.machine.onCommand = [&scene](const CommandSpec& command) {
                           if (command.arguments.front() == "bootout")
                               scene.machine.processes->setProcesses({});
                           if (command.arguments == uninstall)
                               scene.machine.files->remove(FlowCollaborators::plistOf(dropped1));
                       };
                   },
                   {"Moved dropped-1 to the Trash (2 MB). Empty the Trash to free space.", false}, true, stopAndUninstall},
        EndingCase{"theTrashLeavesTheFolderInPlace", dropped1,
                   [](RemovalScene& scene) { scene.machine.remover->leaveInPlaceOnTrash(scene.root); },
                   {"Removed dropped-1 partially: folder or service plist still exists.", true}, true, stopAndUninstall},
        EndingCase{"theMoveToTheTrashFails", dropped1,
                   [](RemovalScene& scene) { scene.machine.remover->failTrashOf(scene.root); },
                   {"Could not remove dropped-1: moving it to the Trash failed.", true}, false, stopAndUninstall},
        EndingCase{"thePlistOutlivesTheUninstall", dropped1,
                   [](RemovalScene& scene) { scene.uninstallDeletesThePlist = false; },
                   {"Could not remove dropped-1: its service is still installed.", true}, false, stopAndUninstall}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

// Only the working directory ties this process to the folder, since /bin/zsh lies elsewhere;
// parent 1 keeps it from passing for a child of the service.
ProcessInfoSnapshot shellIn(const std::string& folder)
{
    ProcessInfoSnapshot shell;
    shell.pid = 700;
    shell.ppid = 1;
    shell.uid = userID;
    shell.executablePath = "/bin/zsh";
    shell.workingDirectory = folder;
    return shell;
}

// A removal refused before anything is stopped, and why.
struct RemovalRefusalCase {
    const char* name;
    std::function<void(RemovalScene&)> arrange;
    std::string why;
    bool reportsRegistered = false;
};
CORVANE_TABLE_CASE_PRINTS(RemovalRefusalCase, row.name)

class RemovalRefusal : public ::testing::TestWithParam<RemovalRefusalCase> {};

TEST_P(RemovalRefusal, ChangesNothingAndSaysWhy)
{
    const RemovalRefusalCase& row = GetParam();
    RemovalScene scene;
    row.arrange(scene);

    const flows::RemovalOutcome outcome = scene.remove();

    EXPECT_TRUE(scene.changedNothing());
    EXPECT_EQ(scene.machine.remover->refusals(), 0);
    // The reason sits between a fixed start and a full stop, so a row's text has neither: "its
    // folder holds no .runner" becomes "Could not remove dropped-1: its folder holds no .runner."
    EXPECT_EQ(outcome.banner, (Banner{"Could not remove dropped-1: " + row.why + ".", true}));
    EXPECT_FALSE(outcome.rebuild);
    EXPECT_EQ(outcome.stillRegistered.has_value(), row.reportsRegistered);
}

const std::string dropNotConfirmed = "GitHub has not confirmed that it dropped the runner";

// Doubt is refused like a bad answer: a GitHub error blocks as much as a runner still listed, and
// a process check that found nobody but could not judge everyone blocks as much as a shell in the
// folder. Only a runner that GitHub returned is reported as still registered.
INSTANTIATE_TEST_SUITE_P(
    All, RemovalRefusal,
    ::testing::Values(
        RemovalRefusalCase{"gitHubStillHasIt",
                           [](RemovalScene& scene) { scene.answerForTheRunner(std::optional(FlowCollaborators::gitHubRunner(dropped1))); },
                           dropNotConfirmed, true},
        RemovalRefusalCase{"gitHubRateLimited", [](RemovalScene& scene) { scene.answerForTheRunner(GitHubError::rateLimited()); },
                           dropNotConfirmed},
        RemovalRefusalCase{"gitHubUnreachable", [](RemovalScene& scene) { scene.answerForTheRunner(GitHubError::networkError()); },
                           dropNotConfirmed},
        RemovalRefusalCase{"noAgentID",
                           [](RemovalScene& scene) {
                               // Set before the flow runs, because remove() would otherwise call
                               // dropped() afresh and find the ID again.
                               scene.inputs = scene.dropped();
                               scene.inputs->agentID.reset();
                           },
                           dropNotConfirmed},
        RemovalRefusalCase{"noCachedStateAndNoWordFromThePass",
                           [](RemovalScene& scene) {
                               scene.inputs = scene.dropped();
                               scene.inputs->cachedState.reset();
                               scene.inputs->runner.isRegisteredOnGitHub.reset();
                           },
                           dropNotConfirmed},
        RemovalRefusalCase{"aShellInTheFolder",
                           [](RemovalScene& scene) { scene.machine.processes->setProcessesWorkingInside({shellIn(scene.root + "/_work/app")}); },
                           "a process works in its folder or runs from it"},
        RemovalRefusalCase{"processesNotAllJudged",
                           [](RemovalScene& scene) { scene.machine.processes->setProcessesWorkingInside({}, false); },
                           "not every process could be checked for whether it works in its folder"},
        RemovalRefusalCase{"dotRunnerGone", [](RemovalScene& scene) { scene.machine.files->remove(scene.root + "/.runner"); },
                           "its folder holds no .runner"},
        RemovalRefusalCase{"folderReplaced",
                           [](RemovalScene& scene) {
                               // The order matters: taken after the renewal, the inputs would
                               // carry the new identity and the folder would pass as the one
                               // found.
                               scene.inputs = scene.dropped(); // found before it was replaced
                               scene.machine.files->renewIdentity(scene.root);
                           },
                           "its folder is no longer the one that was found"},
        RemovalRefusalCase{"trashBehindALink",
                           [](RemovalScene& scene) { scene.machine.remover->makeTrashUnusable(TrashFailure::linkOnTheWay); },
                           "a symbolic link lies on the way to the Trash"},
        RemovalRefusalCase{"trashOnAnotherFileSystem",
                           [](RemovalScene& scene) { scene.machine.remover->makeTrashUnusable(TrashFailure::otherFileSystem); },
                           "the Trash is on another file system, and the folder is never copied"}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

// An uninstall that fails ends the removal with the folder kept; one refused for want of an
// administrator gives the command to run by hand.
struct UninstallCase {
    const char* name;
    bool overSystemd;
    ScriptedCommandRunner::Outcome outcome;
    Banner banner;
};
CORVANE_TABLE_CASE_PRINTS(UninstallCase, row.name)

class RemovalUninstallFailure : public ::testing::TestWithParam<UninstallCase> {};

const std::string systemUnits = "/etc/systemd/system";
// The slug's slash becomes a dash, octo/app to octo-app, and the runner's name follows it.
const std::string unit = "actions.runner.octo-app.bare-1.service";

// The collaborators over systemd, with the runner's unit installed as svc.sh does, run as the user.
std::shared_ptr<const CoordinatorCollaborators> overSystemd(RemovalScene& scene)
{
    // User=me has to match the name that the lookup below knows; it resolves to userID, so the
    // unit counts as run by the user. The two paths tie it to this scene's folder.
    scene.machine.files->addFile(systemUnits + "/" + unit, 0,
                                 "[Service]\nExecStart=" + scene.root + "/runsvc.sh\nUser=me\nWorkingDirectory="
                                     + scene.root + "\n");
    // Copied so that only the service manager changes; the commands, files and Trash remain the
    // scene's own doubles, which the test goes on to script and inspect.
    CoordinatorCollaborators c = *scene.machine.completed();
    c.serviceManager = std::make_shared<const SystemdServiceManager>(
        SystemdPlaces{"/usr/bin/systemctl", systemUnits, home + "/.config/systemd/user", std::nullopt}, userID,
        [](const std::string& name) { return name == "me" ? std::optional<std::uint32_t>(userID) : std::nullopt; });
    return std::make_shared<const CoordinatorCollaborators>(std::move(c));
}

TEST_P(RemovalUninstallFailure, KeepsTheFolderAndSaysWhatToDo)
{
    const UninstallCase& row = GetParam();
    RemovalScene scene(row.overSystemd ? bare1 : dropped1);
    if (row.overSystemd) {
        scene.collaborators = overSystemd(scene);
        scene.inputs = scene.dropped();
        // bare1 has no service label of its own; without this one the flow would skip the
        // uninstall that the case is about.
        scene.inputs->runner.launchAgentLabel = unit;
    }
    scene.machine.commands->respond(uninstall, row.outcome);

    const flows::RemovalOutcome outcome = scene.remove();

    EXPECT_EQ(outcome.banner, row.banner);
    EXPECT_FALSE(outcome.rebuild);
    EXPECT_TRUE(scene.machine.remover->trashed().empty());
    EXPECT_TRUE(scene.machine.files->fileExists(scene.root + "/.runner"));
}

// The first and last rows both exit 1. What sets the last apart is systemd and the words about
// sudo, and its banner carries a third value, the command to run by hand.
INSTANTIATE_TEST_SUITE_P(
    All, RemovalUninstallFailure,
    ::testing::Values(
        UninstallCase{"exitsNonZero", false, ScriptedCommandRunner::failure(1),
                      {"Could not uninstall service for dropped-1.", true}},
        UninstallCase{"cannotRun", false, CommandRunnerError::launchFailed(), {"Could not remove dropped-1.", true}},
        UninstallCase{"needsAnAdministrator", true, ScriptedCommandRunner::failure(1, "Must run as sudo"),
                      {"Could not uninstall service for bare-1: it needs an administrator. Run this in a terminal, then "
                       "remove again:",
                       true, "cd " + FlowCollaborators::rootOf("bare-1") + " && sudo ./svc.sh uninstall"}}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

// Whoever asked went away: from then on the removal changes nothing more.
TEST(RemovalFlow, NothingMoreIsChangedOnceTheRemovalIsNoLongerWanted)
{
    struct Row {
        const char* goneAt;
        std::vector<Arguments> commands;
    };
    for (const Row& row : {Row{"the drop confirmation", {}}, Row{"the uninstall", stopAndUninstall}}) {
        SCOPED_TRACE(row.goneAt);
        RemovalScene scene;
        // False from the start for the row without commands, so even the stop is not sent; true
        // for the other until its uninstall arrives.
        bool wanted = !row.commands.empty();
        if (!row.commands.empty())
            scene.machine.onCommand = [&](const CommandSpec& command) {
                if (command.arguments == uninstall) {
                    // The plist is deleted as usual, so that the removal ends for want of a caller
                    // and not because the service is still installed.
                    scene.machine.files->remove(FlowCollaborators::plistOf(dropped1));
                    wanted = false;
                }
            };

        scene.remove([&] { return wanted; });

        EXPECT_EQ(scene.machine.commands->receivedArguments(), row.commands);
        EXPECT_TRUE(scene.machine.remover->trashed().empty());
    }
}

} // namespace
} // namespace corvane
