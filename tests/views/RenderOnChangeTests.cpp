// A refresh that changes nothing on screen leaves the popover's widgets as they are; one that
// moves a busy row's timer and trend shows them in place.
#include "PopoverFixture.h"
#include "views/CPUSparklineView.h"

#include <QPointer>

#include <chrono>
#include <ostream>

namespace corvane {
namespace {

using testing::RunnerSetup;
using State = RunnerSetup::State;

class RenderOnChangeTest : public testing::PopoverFixture {
protected:
    // What the refresh cycle does a few seconds later on an unchanged machine: a rebuild, the
    // launchd and GitHub passes (a new check time), and `now` moved on.
    void refreshLater(std::chrono::seconds later)
    {
        machine.clock += later;
        machine.publish();
        testing::settle();
    }
};

struct ScreenCase {
    const char* name;
    bool allRunners;
    const char* widget; // an element of the screen
    bool ofTheRunner;   // its name ends with the runner's id
};

void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.name; }

class UnchangedScreens : public RenderOnChangeTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(UnchangedScreens, KeepTheirWidgetsWhenOnlyTheTimeMoved)
{
    const std::string id = machine.add({"idle-1"});
    machine.add({"idle-2", State::offline});
    machine.publish();
    open();
    if (GetParam().allRunners) {
        vm().setScreen(PopoverViewModel::Screen::allRunners());
        testing::settle();
    }
    const QString name = QString::fromLatin1(GetParam().widget) + (GetParam().ofTheRunner ? QString::fromStdString(id) : "");
    const QPointer<QWidget> before = find(name);
    ASSERT_TRUE(before);

    refreshLater(std::chrono::seconds(2));
    refreshLater(std::chrono::seconds(60));

    EXPECT_TRUE(before) << "the screen was built again though nothing it shows changed";
}

INSTANTIATE_TEST_SUITE_P(Screens, UnchangedScreens,
                         ::testing::Values(ScreenCase{"mainPopover", false, "popover.footer", false},
                                           ScreenCase{"allRunners", true, "allRunners.row.", true}),
                         [](const ::testing::TestParamInfo<ScreenCase>& row) { return std::string(row.param.name); });

TEST_F(RenderOnChangeTest, ABusyRowsTimerAndTrendMoveInPlaceAndNoOtherBlockIsBuiltAgain)
{
    RunnerSetup busy{"busy-1", State::busy};
    busy.busyForSeconds = 5 * 60;
    busy.cpuPercents = {10, 40, 80};
    const std::string id = machine.add(busy);
    machine.add({"idle-1"});
    machine.publish();
    open();
    const QString timer = QStringLiteral("popover.elapsed.") + QString::fromStdString(id);
    const QString trend = QStringLiteral("popover.sparkline.") + QString::fromStdString(id);
    const std::string first = text(timer);
    const std::vector<double> firstTrend = find<CPUSparklineView>(trend)->values();
    const QPointer<QWidget> row = find(QStringLiteral("popover.busyRow.") + QString::fromStdString(id));
    const QPointer<QWidget> footer = find("popover.footer");

    refreshLater(std::chrono::seconds(61));

    EXPECT_NE(text(timer), first);
    ASSERT_TRUE(row) << "the busy row was built again though only its figures moved";
    EXPECT_EQ(find<CPUSparklineView>(trend)->values(), machine.snapshot("busy-1").cpuHistory);
    EXPECT_NE(find<CPUSparklineView>(trend)->values(), firstTrend);
    EXPECT_TRUE(footer) << "the footer was built again though it shows the same";
}

TEST_F(RenderOnChangeTest, ARunnerThatStartsAJobGetsARowOfItsOwn)
{
    machine.add({"busy-1", State::busy});
    machine.publish();
    open();
    RunnerSetup second{"busy-2", State::busy};
    second.jobTitle = "CI / test";
    const std::string id = machine.add(second);

    refreshLater(std::chrono::seconds(2));

    EXPECT_EQ(text("popover.busyTitle"), "2 jobs running");
    EXPECT_EQ(text(QStringLiteral("popover.busyDetail.") + QString::fromStdString(id)), "CI / test");
}

} // namespace
} // namespace corvane
