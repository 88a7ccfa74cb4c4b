/*
 * Checks the list of all runners by publishing a made-up machine, opening the popover on that
 * screen and reading the widgets by object name, which for a row ends in the runner's id. A table
 * drives one parameterised test with a single runner per case; two plain tests cover the empty
 * list and a later refresh. The order is the same throughout: add runners, publish, open, switch
 * screen, settle, then read.
 */
#include "PopoverFixture.h"
#include "views/AllRunnersListView.h"
#include "views/widgets/Decorations.h"
#include "TableCases.h"

namespace corvane {
namespace {

using testing::RunnerSetup;
using State = RunnerSetup::State;
using Mark = AllRunnersListView::StatusMark;

struct RowCase {
    const char* name;
    RunnerSetup runner;
    Mark mark;
    const char* status;
    // True expects Tone::orange on the status text, false Tone::secondary.
    bool orange;
    // Keep the order start, clean, actions: the test collects the controls it finds in that order
    // and compares whole vectors.
    std::vector<const char*> controls; // "start", "clean", "actions"
    // The busy case expects false although setup() gives it disk figures, so having figures is not
    // enough for a size to show.
    bool size;
};
CORVANE_TABLE_CASE_PRINTS(RowCase, row.name)

RunnerSetup setup(const char* name, State state)
{
    RunnerSetup runner{name, state};
    runner.disk.checkoutsBytes = 2'000'000'000;
    runner.disk.binariesBytes = 300'000'000;
    return runner;
}

// Idle underneath, so the row keeps the idle runner's clean and actions controls and its size; the
// mark, the status text and its tone differ. The same holds for crashLooping().
RunnerSetup dropped()
{
    RunnerSetup runner = setup("dropped", State::idle);
    runner.registeredOnGitHub = false;
    return runner;
}

RunnerSetup crashLooping()
{
    RunnerSetup runner = setup("looping", State::idle);
    runner.crashLooping = true;
    return runner;
}

// The issue replaces the state's status text but not its mark: a busy runner with notManageable
// keeps busyCircle and reads "Not manageable from here".
RunnerSetup withIssue(DiscoveryIssue issue, State state)
{
    RunnerSetup runner = setup("troubled", state);
    runner.issue = issue;
    return runner;
}

RunnerSetup unmeasured()
{
    // Built without setup(), so no disk figures are filled in here.
    RunnerSetup runner{"unmeasured", State::offline};
    runner.issue = DiscoveryIssue::needsAccess;
    return runner;
}

class AllRunnersRows : public testing::PopoverFixture, public ::testing::WithParamInterface<RowCase> {};

TEST_P(AllRunnersRows, ShowMarkStatusControlsAndSize)
{
    const RowCase& row = GetParam();
    const QString id = QString::fromStdString(machine.add(row.runner));
    machine.publish();
    open();
    vm().setScreen(PopoverViewModel::Screen::allRunners());
    testing::settle();

    EXPECT_EQ(text("allRunners.title"), "1 runner");
    auto* mark = find<ui::Swatch>("allRunners.mark." + id);
    ASSERT_NE(mark, nullptr);
    // This checks which mark is chosen for the published snapshot; the lookup above only proves
    // that the row has a swatch.
    EXPECT_EQ(AllRunnersListView::statusMark(machine.snapshot(row.runner.name)), row.mark);
    EXPECT_EQ(mark->accessibleName().toStdString(), row.status);
    EXPECT_EQ(text("allRunners.status." + id), row.status);
    EXPECT_EQ(find<ui::TextView>("allRunners.status." + id)->tone(), row.orange ? ui::Tone::orange : ui::Tone::secondary);
    std::vector<std::string> controls;
    for (const char* control : {"start", "clean", "actions"})
        if (has(QStringLiteral("allRunners.%1.").arg(control) + id))
            controls.emplace_back(control);
    EXPECT_EQ(controls, std::vector<std::string>(row.controls.begin(), row.controls.end()));
    EXPECT_EQ(has("allRunners.size." + id), row.size);
}

// The name field becomes part of the gtest name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    AllRunners, AllRunnersRows,
    ::testing::Values(
        RowCase{"Idle", setup("idle", State::idle), Mark::idleCircle, "Idle", false, {"clean", "actions"}, true},
        RowCase{"Busy", setup("busy", State::busy), Mark::busyCircle, "Busy · 5 min", false, {"actions"}, false},
        RowCase{"Stopped", setup("stopped", State::offline), Mark::offlineCircle, "Stopped", false, {"start"}, true},
        RowCase{"ByHand", setup("hand", State::byHand), Mark::byHandRing, "Idle · started by hand, not a service", false, {}, true},
        RowCase{"Dropped", dropped(), Mark::droppedSquare, "Not registered on GitHub", true, {"clean", "actions"}, true},
        RowCase{"CrashLooping", crashLooping(), Mark::crashLoopingCircle, "Crash-looping", true, {"clean", "actions"}, true},
        RowCase{"IssueWhileBusy", withIssue(DiscoveryIssue::notManageable, State::busy), Mark::busyCircle,
                "Not manageable from here", true, {}, false},
        RowCase{"FolderMissing", withIssue(DiscoveryIssue::folderMissing, State::offline), Mark::offlineCircle,
                "Folder missing", true, {}, false},
        RowCase{"NotConfigured", withIssue(DiscoveryIssue::notConfigured, State::offline), Mark::offlineCircle,
                "Not configured", true, {}, false},
        RowCase{"NeedsAccess", unmeasured(), Mark::offlineCircle, "Needs folder access", true, {}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A plain test on the parameterised fixture: it has no parameter, so GetParam() must not be called
// here or in the next test.
TEST_F(AllRunnersRows, WithoutRunnersTheTitleCountsNone)
{
    machine.publish();
    open();
    vm().setScreen(PopoverViewModel::Screen::allRunners());
    testing::settle();
    EXPECT_EQ(text("allRunners.title"), "All 0 runners");
    EXPECT_TRUE(find("allRunners.list")->findChildren<QWidget*>().isEmpty());
}

TEST_F(AllRunnersRows, TheListFollowsEveryRefresh)
{
    machine.add(setup("busy", State::busy));
    machine.publish();
    open();
    vm().setScreen(PopoverViewModel::Screen::allRunners());
    testing::settle();
    const QString id = QString::fromStdString(machine.snapshot("busy").id);
    // At the untouched clock this runner reads "Busy · 5 min", as in the table; 10 minutes more
    // make 15. The second publish has to reach a screen that is already open.
    machine.clock += std::chrono::minutes(10);
    machine.publish();
    testing::settle();
    EXPECT_EQ(text("allRunners.status." + id), "Busy · 15 min");
}

} // namespace
} // namespace corvane
