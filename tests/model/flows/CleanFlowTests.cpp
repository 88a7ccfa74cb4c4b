/*
 * Runs the clean flow over in-memory files, processes and scripted commands, and checks what is
 * deleted, stopped, restarted and reported. CleanScene ties the service commands to the process
 * list: a bootout empties it and a bootstrap refills it, which lets the flow see a listener end
 * and come back. A test adds runners first, then takes their snapshots, turns them into an order
 * and hands it to the scene, which waits for the flow and collects its progress texts. The table
 * puts one idle runner through a different disturbance in each row, and the tests after it cover
 * two runners, a caller who goes away and the choice of banner.
 */
#include "AsyncTest.h"
#include "FlowCollaborators.h"
#include "MeasuredSize.h"
#include "TableCases.h"
#include "model/flows/CleanFlow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::flows {
// Readable test failures.
inline void PrintTo(const CleanTally& tally, std::ostream* stream)
{
    *stream << tally.freedBytes << " bytes freed, " << tally.skippedItems << " skipped, "
            << tally.didNotStop.size() << " did not stop, " << tally.failedToRestart.size() << " not restarted";
}
} // namespace corvane::flows

namespace corvane {
namespace {

using namespace testing;
using flows::CleanTally;

// With the files addCleanableRunner creates, these sections plan two items, the checkout "app" and
// the tool "node", which is where the (1/2) and (2/2) in the progress texts come from.
const std::set<CleanupSection> workSections = {CleanupSection::checkouts, CleanupSection::toolCache,
                                               CleanupSection::actionsAndTemp};

// The in-memory machine with runners whose services run a listener until a bootout and again
// after a bootstrap, and the clean flow run over it alone.
struct CleanScene {
    // The hook keeps a pointer to this scene, so a scene must stay where it was built and not be
    // copied or moved.
    CleanScene()
    {
        machine.onCommand = [this](const CommandSpec& command) {
            // The whole process list is cleared, whichever runner the bootout names, and a
            // bootstrap likewise restores all of `running`. With two service runners, one bootout
            // therefore ends both listeners.
            if (command.arguments.front() == "bootout" && bootoutEndsTheListener)
                machine.processes->setProcesses({});
            if (command.arguments.front() == "bootstrap" && bootstrapStartsTheListener)
                machine.processes->setProcesses(running);
        };
    }

    // A runner with a 5 MB checkout folder (two files) and a 1 MB tool in its cache: two planned items.
    std::string addCleanableRunner(const RunnerSpec& spec)
    {
        // The sizes add up to 3,000,000 + 2,000,000 + 1,000,000 = 6,000,000 bytes, the figure the
        // tallies below are worked out from.
        const std::string work = machine.addRunner(spec) + "/" + spec.workFolder;
        machine.files->addFile(work + "/app/a.bin", 3'000'000).addFile(work + "/app/b.bin", 2'000'000);
        machine.files->addFile(work + "/_tool/node/bin", 1'000'000);
        return work;
    }

    // The runner's snapshot as discovery shows it: idle under its service, or offline.
    RunnerSnapshot snapshotOf(const RunnerSpec& spec, bool idleUnderItsService) const
    {
        RunnerSnapshot runner;
        runner.id = runner.name = spec.name;
        runner.rootURL = FlowCollaborators::rootOf(spec.name);
        runner.workFolderName = spec.workFolder;
        // Read from the files at the time of the call, so the runner has to be added before its
        // snapshot is taken.
        runner.identity = machine.files->fileIdentity(runner.rootURL);
        // Without this the runner keeps its default state and has no label, which leaves the flow
        // no service to stop or start.
        if (idleUnderItsService) {
            runner.localState = LocalRunnerState::idle();
            runner.launchAgentLabel = FlowCollaborators::labelOf(spec);
        }
        return runner;
    }

    // A cleanable runner whose service runs its listener.
    std::string addServiceRunner(const RunnerSpec& spec, std::int32_t listenerPID)
    {
        const std::string work = addCleanableRunner(spec);
        // Remembered as well as shown, so that a bootstrap can bring back the same listener after
        // a bootout removed it.
        running.push_back(FlowCollaborators::listener(spec.name, listenerPID));
        machine.processes->setProcesses(running);
        return work;
    }

    // An empty `wanted` is passed on as it is and stands for a caller who stays to the end. The
    // progress list is not cleared between calls, so a second clean on one scene would append to
    // it.
    flows::CleanOutcome clean(flows::CleanOrder order, std::function<bool()> wanted = {})
    {
        flows::CleanReporting reporting{[this](std::string text) { progress.push_back(std::move(text)); },
                                        std::move(wanted)};
        return awaitTask(flows::clean(machine.completed(), std::move(order), std::move(reporting)));
    }

    FlowCollaborators machine;
    // The listeners a bootstrap brings back, not those alive at the moment: after a bootout the
    // machine's list is empty while this one is unchanged.
    std::vector<ProcessInfoSnapshot> running;
    // Switching off either flag separates a command's reply from its effect: the command can
    // succeed while the process list stays as it was.
    bool bootoutEndsTheListener = true;
    bool bootstrapStartsTheListener = true;
    std::vector<std::string> progress;
};

const RunnerSpec idle{"idle-1", 5};

// One idle runner under its service, cleaned of its work files while something goes wrong.
struct OneRunnerCase {
    const char* name;
    // Runs once the runner and its listener exist, but before the folder is measured and the flow
    // starts.
    std::function<void(CleanScene&, const std::string& work)> arrange;
    CleanTally tally;
    // The complete list of commands in order, so an extra or a missing one fails the case.
    std::vector<Arguments> commands;
};
CORVANE_TABLE_CASE_PRINTS(OneRunnerCase, row.name)

const std::vector<Arguments> stopAndStart = {FlowCollaborators::stopArguments(idle), FlowCollaborators::startArguments(idle)};
// Expected where the stop itself fails: the service was not taken down, so no start may follow.
const std::vector<Arguments> stopOnly = {FlowCollaborators::stopArguments(idle)};

class OneRunnerClean : public ::testing::TestWithParam<OneRunnerCase> {};

// Whatever happens, the bytes counted freed are what left the work folder.
TEST_P(OneRunnerClean, TheTallySaysWhatReallyHappened)
{
    CleanScene scene;
    const std::string work = scene.addServiceRunner(idle, 101);
    GetParam().arrange(scene, work);
    // Measured after the arrangement, so that the difference taken below is the work of the flow
    // alone.
    const std::int64_t before = measuredSize(*scene.machine.files, work);

    const flows::CleanOutcome outcome = scene.clean(flows::cleanOrder({scene.snapshotOf(idle, true)}, workSections));

    EXPECT_EQ(outcome.tally, GetParam().tally);
    // Checks the count against the files themselves, not just against the row. In the part-way
    // case 6,000,000 bytes were there before and 2,000,000 remain, so 4,000,000 must be reported.
    EXPECT_EQ(outcome.tally.freedBytes, before - measuredSize(*scene.machine.files, work));
    // Only the link from tally to banner is checked here; the wording has its own test at the end.
    EXPECT_EQ(outcome.banner, flows::cleanBanner(outcome.tally));
    EXPECT_EQ(scene.machine.commands->receivedArguments(), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneRunnerClean,
    ::testing::Values(
        OneRunnerCase{"every item goes", [](CleanScene&, const std::string&) {}, {6'000'000, 0, {}, {}}, stopAndStart},
        OneRunnerCase{"an item deleted part way counts what went",
                      [](CleanScene& scene, const std::string& work) {
                          // a.bin goes and b.bin stays, so the item counts as skipped although
                          // 3,000,000 of its bytes are freed. With the tool's 1,000,000 that makes
                          // 4,000,000.
                          scene.machine.remover->failDeleteOfPartWay(work + "/app", work + "/app/a.bin");
                      },
                      {4'000'000, 1, {}, {}}, stopAndStart},
        OneRunnerCase{"an item that fails to delete is skipped",
                      [](CleanScene& scene, const std::string& work) {
                          // The failure does not touch the other item: the checkout's 5,000,000
                          // bytes are still freed.
                          scene.machine.remover->failDeleteOf(work + "/_tool/node");
                      },
                      {5'000'000, 1, {}, {}}, stopAndStart},
        OneRunnerCase{"items the guard refuses are skipped",
                      [](CleanScene& scene, const std::string&) {
                          // A foreign process working inside the folder makes the guard refuse
                          // both items. By then the service has been stopped, so it still has to
                          // be started again.
                          ProcessInfoSnapshot shell;
                          shell.pid = 4242;
                          shell.executablePath = "/bin/zsh";
                          scene.machine.processes->setProcessesWorkingInside({shell});
                      },
                      {0, 2, {}, {}}, stopAndStart},
        OneRunnerCase{"a failed stop keeps the files and names the runner",
                      [](CleanScene& scene, const std::string&) {
                          scene.machine.commands->respond(FlowCollaborators::stopArguments(idle),
                                                          ScriptedCommandRunner::failure(5));
                          // The hook looks at the command and not at its reply, so a failed stop
                          // needs the listener kept alive separately. The next row keeps it alive
                          // after a successful stop, and there a start must follow even though no
                          // file was deleted.
                          scene.bootoutEndsTheListener = false;
                      },
                      {0, 0, {"idle-1"}, {}}, stopOnly},
        OneRunnerCase{"a listener that stays keeps the files and names the runner",
                      [](CleanScene& scene, const std::string&) { scene.bootoutEndsTheListener = false; },
                      {0, 0, {"idle-1"}, {}}, stopAndStart},
        OneRunnerCase{"a failed start names the runner",
                      [](CleanScene& scene, const std::string&) {
                          // The files are deleted before the start is tried, so the 6,000,000
                          // bytes count even though the runner is named as not restarted.
                          scene.machine.commands->respond(FlowCollaborators::startArguments(idle),
                                                          ScriptedCommandRunner::failure(5));
                      },
                      {6'000'000, 0, {}, {"idle-1"}}, stopAndStart},
        OneRunnerCase{"a listener that does not come back names the runner",
                      [](CleanScene& scene, const std::string&) { scene.bootstrapStartsTheListener = false; },
                      {6'000'000, 0, {}, {"idle-1"}}, stopAndStart}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST(CleanFlow, ReportsEachStepInOrderAndAddsUpEveryRunner)
{
    CleanScene scene;
    const RunnerSpec offline{"offline-1", 4};
    scene.addCleanableRunner(offline);
    scene.addServiceRunner(idle, 101);

    const flows::CleanOutcome outcome = scene.clean(flows::cleanOrder(
        {scene.snapshotOf(offline, false), scene.snapshotOf(idle, true)}, workSections));

    // Two counters appear here: "Stopping idle-1 (2/2)" counts runners, the number after an item
    // counts that runner's items. The offline runner is waited for but has no stopping or
    // restarting lines, because it has no service.
    EXPECT_EQ(scene.progress,
              (std::vector<std::string>{"Waiting for offline-1 to stop", "Cleaning offline-1: app (1/2)",
                                        "Cleaning offline-1: node (2/2)", "Stopping idle-1 (2/2)",
                                        "Waiting for idle-1 to stop", "Cleaning idle-1: app (1/2)",
                                        "Cleaning idle-1: node (2/2)", "Restarting idle-1",
                                        "Waiting for idle-1 to come back"}));
    // Two runners of 6,000,000 bytes each, shown in decimal megabytes.
    EXPECT_EQ(outcome.tally, (CleanTally{12'000'000, 0, {}, {}}));
    EXPECT_EQ(outcome.banner, (Banner{"Freed 12 MB.", false}));
}

// Whoever asked goes away after the first item: nothing more is deleted and no further runner is
// stopped, but the stopped service is started again.
TEST(CleanFlow, OnceNoLongerWantedItDeletesNothingMoreButStillRestartsTheService)
{
    CleanScene scene;
    const RunnerSpec other{"other-1", 6};
    scene.addServiceRunner(idle, 101);
    scene.addServiceRunner(other, 201);

    const flows::CleanOutcome outcome = scene.clean(
        flows::cleanOrder({scene.snapshotOf(idle, true), scene.snapshotOf(other, true)}, workSections),
        [&scene, gone = false]() mutable {
            // The answer latches: once a "Cleaning" text has been seen, `gone` stays true, even
            // when a later text such as "Restarting idle-1" becomes the last one. Without the
            // latch the flow would seem wanted again and could go on to the second runner.
            gone = gone || (!scene.progress.empty() && scene.progress.back().starts_with("Cleaning"));
            return !gone;
        });

    // The exact list shows that neither the second item of idle-1 nor anything of other-1 was
    // deleted.
    EXPECT_EQ(scene.machine.remover->deleted(), std::vector<std::string>{FlowCollaborators::rootOf(idle.name) + "/_work/app"});
    EXPECT_EQ(scene.machine.commands->receivedArguments(), stopAndStart);
    EXPECT_EQ(outcome.tally.freedBytes, 5'000'000);
}

TEST(CleanBanner, TheFirstMatchingRowWins)
{
    struct Row {
        CleanTally tally;
        Banner banner;
    };
    // The rows go down in priority. The first tally has skipped items, a runner that did not stop
    // and two not restarted, and only the failed restarts are named. The second shows that a
    // runner that did not stop outranks skipped items. Skipped items alone only add a note and are
    // no error.
    const Row rows[] = {
        {CleanTally{1'500'000'000, 2, {"a"}, {"b", "c"}}, {"Cleaned 1.5 GB, but failed to restart: b, c.", true}},
        {CleanTally{0, 2, {"a", "d"}, {}}, {"Skipped a, d because runner did not stop cleanly.", true}},
        {CleanTally{42'000'000, 3, {}, {}}, {"Freed 42 MB (3 item(s) skipped).", false}},
        {CleanTally{0, 0, {}, {}}, {"Freed 0 MB.", false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(flows::cleanBanner(row.tally), row.banner);
}

} // namespace
} // namespace corvane
