/*
 * Checks runner tooltips from the state rules up to the bubble on screen. Hover and click events
 * on an element change a shared state that holds ids, and the state's shown id decides what the
 * root view's single bubble displays. The first tests drive the state and the placement function
 * directly. The fixture's tests send events to a real popover and let the event loop settle before
 * they look at the bubble. The last test attaches tooltips to bare widgets, with and without a
 * state.
 */
#include "ViewTestMachine.h"
#include "ViewTestSupport.h"
#include "views/PopoverRootView.h"
#include "views/tooltip/RunnerTooltipAttachment.h"
#include "views/tooltip/RunnerTooltipBubble.h"
#include "views/tooltip/RunnerTooltipOverlay.h"
#include "views/tooltip/RunnerTooltipState.h"
#include "views/widgets/Toggles.h"
#include "TableCases.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::RunnerSetup;
using testing::ViewTestMachine;

// One step on the tooltip state and the fields after it.
struct Step {
    // A failed check prints the kind as its number, from 0 for enter to 4 for clearAll.
    enum Kind { enter, leave, click, clear, clearAll } kind;
    const char* id;
    const char* hovered; // "" for none
    const char* tapped;
    const char* shown;
};

// The steps run in order on one state, so each expectation builds on the steps before it.
struct StateCase {
    const char* name;
    std::vector<Step> steps;
};
CORVANE_TABLE_CASE_PRINTS(StateCase, row.name)

std::string text(const RunnerTooltipState::OptionalID& id) { return id ? id->toStdString() : ""; }

class TooltipStateCases : public ::testing::TestWithParam<StateCase> {};

// After each step all three fields are compared. The shown id is the hovered one if there is one,
// otherwise the pinned one.
TEST_P(TooltipStateCases, HoverWinsOverPinAndLeavingClearsItsOwnPin)
{
    RunnerTooltipState state;
    for (const Step& step : GetParam().steps) {
        const QString id = QString::fromUtf8(step.id);
        switch (step.kind) {
        case Step::enter:
            state.hoverChanged(id, true);
            break;
        case Step::leave:
            state.hoverChanged(id, false);
            break;
        case Step::click:
            state.toggleTapped(id);
            break;
        case Step::clear:
            state.clear(id);
            break;
        // The step's id is ignored here: no id at all means both fields are cleared, while an id
        // clears just the fields that hold it.
        case Step::clearAll:
            state.clear(std::nullopt);
            break;
        }
        EXPECT_EQ(text(state.hoveredID()), step.hovered) << step.kind << " " << step.id;
        EXPECT_EQ(text(state.tappedID()), step.tapped) << step.kind << " " << step.id;
        EXPECT_EQ(text(state.shownID()), step.shown) << step.kind << " " << step.id;
    }
}

// In the first case leaving "a" drops both the hover and the pin on "a". In the third the pin on
// "a" stays while "b" is hovered, so the shown id goes from "a" to "b" and back. A leave for an
// element that is neither hovered nor pinned changes nothing, so a late leave from "b" cannot hide
// the tooltip of "a".
INSTANTIATE_TEST_SUITE_P(
    Tooltip, TooltipStateCases,
    ::testing::Values(
        StateCase{"HoverClickLeaveLeavesNothingPinned",
                  {{Step::enter, "a", "a", "", "a"}, {Step::click, "a", "a", "a", "a"}, {Step::leave, "a", "", "", ""}}},
        StateCase{"ClickTogglesThePin",
                  {{Step::click, "a", "", "a", "a"}, {Step::click, "a", "", "", ""}, {Step::click, "a", "", "a", "a"}}},
        StateCase{"HoverOnAnotherHidesThePinUntilItLeaves",
                  {{Step::click, "a", "", "a", "a"}, {Step::enter, "b", "b", "a", "b"}, {Step::leave, "b", "", "a", "a"}}},
        StateCase{"LeavingAnotherElementKeepsTheHover",
                  {{Step::enter, "a", "a", "", "a"}, {Step::leave, "b", "a", "", "a"}}},
        StateCase{"ClearTakesOnlyItsOwnID",
                  {{Step::click, "a", "", "a", "a"}, {Step::enter, "b", "b", "a", "b"}, {Step::clear, "b", "", "a", "a"},
                   {Step::clear, "a", "", "", ""}}},
        StateCase{"ClearWithoutIDClearsBoth",
                  {{Step::click, "a", "", "a", "a"}, {Step::enter, "b", "b", "a", "b"}, {Step::clearAll, "", "", "", ""}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The first enter is the one change. Repeating it, leaving "b" while "a" is hovered and clearing
// the unknown "c" must emit nothing, so the count stays at 1.
TEST(TooltipState, NotifiesOnlyWhenAFieldChanges)
{
    RunnerTooltipState state;
    QSignalSpy changed(&state, &RunnerTooltipState::changed);
    state.hoverChanged("a", true);
    state.hoverChanged("a", true);
    state.hoverChanged("b", false);
    state.clear(QString("c"));
    EXPECT_EQ(changed.count(), 1);
}

// The target is in the popover's coordinates, and the expected result is the bubble's centre, not
// its corner.
struct PlacementCase {
    const char* name;
    QSizeF bubble;
    QRectF target;
    QPointF center;
};
CORVANE_TABLE_CASE_PRINTS(PlacementCase, row.name)

class BubblePlacement : public ::testing::TestWithParam<PlacementCase> {};

// Every case uses a popover of 380 by 600.
TEST_P(BubblePlacement, GoesAboveWhenThereIsRoomAndKeepsEightPointsFromTheEdges)
{
    const PlacementCase& row = GetParam();
    const QPointF center = RunnerTooltipBubble::center(row.bubble, row.target, QSizeF(380, 600));
    EXPECT_DOUBLE_EQ(center.x(), row.center.x());
    EXPECT_DOUBLE_EQ(center.y(), row.center.y());
}

// The bubble keeps 6 from its target. Above, the centre is 100 - 6 - 10 = 84; below, it is 52 + 6
// + 10 = 68. Sideways the centre is held between 50 + 8 = 58 and 380 - 58 = 322. A bubble 400 wide
// cannot satisfy both limits, and the left one wins: 200 + 8 = 208.
INSTANTIATE_TEST_SUITE_P(
    Tooltip, BubblePlacement,
    ::testing::Values(PlacementCase{"Above", {100, 20}, {100, 100, 50, 20}, {125, 84}},
                      // R.minY = 32 = height + 12: not enough room above.
                      PlacementCase{"BelowAtTheThreshold", {100, 20}, {100, 32, 50, 20}, {125, 68}},
                      PlacementCase{"AboveJustPastTheThreshold", {100, 20}, {100, 33, 50, 20}, {125, 17}},
                      PlacementCase{"LeftEdge", {100, 20}, {0, 100, 10, 20}, {58, 84}},
                      PlacementCase{"RightEdge", {100, 20}, {370, 100, 10, 20}, {322, 84}},
                      PlacementCase{"WiderThanThePopover", {400, 20}, {100, 100, 50, 20}, {208, 84}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

class TooltipLayerTest : public ::testing::Test {
protected:
    // Reports the welcome as completed and ignores writes, so a test cannot change that answer.
    struct Completed : WelcomeSettings {
        bool hasCompletedWelcome() const override { return true; }
        void setHasCompletedWelcome(bool) override {}
    };

    // The runner is published before the root view is built, so the view finds it on first
    // display. Settling lets pending layout and events finish before a test looks up elements.
    void SetUp() override
    {
        RunnerSetup busy{"build-box-with-a-rather-long-name", RunnerSetup::State::busy};
        busy.cpuPercents = {20, 40};
        busyID = machine.add(busy);
        machine.publish();
        root = std::make_unique<PopoverRootView>(machine.viewModel(), settings, PopoverActions{}, false);
        root->show();
        testing::settle();
    }

    // Finds the widget that carries the tooltip with this id: the attachment is its child, so the
    // parent is the element. Gives null if the current screen has none. Look the element up again
    // after a refresh or screen change, since a rebuilt widget leaves old pointers dangling.
    QWidget* element(const QString& id) const
    {
        for (auto* attachment : root->findChildren<RunnerTooltipAttachment*>())
            if (attachment->id() == id)
                return static_cast<QWidget*>(attachment->parent());
        return nullptr;
    }

    // Delivers the event straight to the widget, without moving the real pointer, so the result
    // doesn't depend on where the pointer is.
    static void enter(QWidget* widget)
    {
        QEnterEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &event);
    }
    static void leave(QWidget* widget)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }

    RunnerTooltipBubble* bubble() const { return root->tooltipOverlay()->bubble(); }

    // Members are destroyed in reverse order, so the root view goes first, while the view model
    // and settings it was given still exist.
    ViewTestMachine machine;
    Completed settings;
    std::string busyID;
    std::unique_ptr<PopoverRootView> root;
};

TEST_F(TooltipLayerTest, HoverShowsOneBubbleWithTheFullNameAboveTheRootAndLeavingHidesIt)
{
    const QString id = "busy." + QString::fromStdString(busyID);
    QWidget* name = element(id);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->toolTip().toStdString(), "build-box-with-a-rather-long-name");

    enter(name);
    testing::settle();
    ASSERT_TRUE(bubble()->isVisible());
    EXPECT_EQ(bubble()->text().toStdString(), "build-box-with-a-rather-long-name");
    // The target must be in the root's coordinates, because the centre is calculated within the
    // root's size.
    const QRectF target(name->mapTo(root.get(), QPoint(0, 0)), QSizeF(name->size()));
    const QPointF expected = RunnerTooltipBubble::center(bubble()->bubbleSize(), target, QSizeF(root->size()));
    // The calculated centre can be fractional, so the comparison allows for rounding to whole
    // pixels.
    EXPECT_NEAR(bubble()->bubbleGeometry().center().x(), expected.x(), 1.5);
    EXPECT_NEAR(bubble()->bubbleGeometry().center().y(), expected.y(), 1.5);

    leave(name);
    testing::settle();
    EXPECT_FALSE(bubble()->isVisible());
}

// The pin is stored as an id, not as a widget, so it can outlast a refresh. Once the screen
// changes and no element has that id, the pin must go too, or the bubble would stay without a
// target.
TEST_F(TooltipLayerTest, APinSurvivesARefreshOfItsElementButNotItsDisappearance)
{
    const QString id = "busy." + QString::fromStdString(busyID);
    QTest::mouseClick(element(id), Qt::LeftButton);
    testing::settle();
    EXPECT_EQ(text(root->tooltipState().tappedID()), id.toStdString());

    machine.clock += std::chrono::seconds(2);
    machine.publish(); // the busy row is built again
    testing::settle();
    EXPECT_EQ(text(root->tooltipState().tappedID()), id.toStdString());
    EXPECT_TRUE(bubble()->isVisible());

    machine.viewModel().setScreen(PopoverViewModel::Screen::quitConfirm());
    testing::settle();
    EXPECT_EQ(root->tooltipState().tappedID(), std::nullopt);
    EXPECT_FALSE(bubble()->isVisible());
}

TEST_F(TooltipLayerTest, ACleanableRunnersTooltipSaysHowOldItsMeasurementIsWhenItShows)
{
    RunnerSetup idle{"web-idle"};
    idle.disk.checkoutsBytes = 200'000'000;
    const QString id = "legend." + QString::fromStdString(machine.add(idle));
    machine.publish();
    testing::settle();
    QWidget* entry = element(id);
    ASSERT_NE(entry, nullptr);
    enter(entry);
    testing::settle();
    EXPECT_EQ(bubble()->text().toStdString(), "web-idle · measured just now");
    // Ends the first hover. Entering again with the same id still hovered would not count as a
    // change of state.
    leave(entry);

    // The reclaim section is not built again (nothing it shows changed), yet the age is current.
    machine.clock += std::chrono::minutes(4);
    machine.publish();
    testing::settle();
    // Proves that the widget is the same one, which also makes it valid to go on using the
    // pointer.
    ASSERT_EQ(element(id), entry);
    enter(entry);
    testing::settle();
    EXPECT_EQ(bubble()->text().toStdString(), "web-idle · measured 4 min ago");
    EXPECT_EQ(entry->toolTip().toStdString(), "web-idle · measured 4 min ago");
    leave(entry);

    // The all-runners list's size carries the age alone.
    machine.viewModel().setScreen(PopoverViewModel::Screen::allRunners());
    testing::settle();
    // Cuts the "legend." prefix off and keeps the runner's id, so "legend.x" becomes "size.x".
    QWidget* size = element("size." + id.mid(int(std::strlen("legend."))));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->toolTip().toStdString(), "measured 4 min ago");
}

TEST(TooltipAttachment, WithoutTapAClickLeavesThePinAloneAndWithoutStateOnlyTheToolTipRemains)
{
    // Declared before the host, so the state outlives the widgets that use it.
    RunnerTooltipState state;
    QWidget host;
    RunnerTooltipState::install(&host, &state);
    auto* row = new ui::CheckRow(new QWidget, nullptr, Qt::AlignVCenter, QMargins(), &host);
    auto* name = row->findChild<QWidget*>();
    // The last argument decides whether a click pins. It is false here, so the click must leave
    // the pin alone even though a state is installed on the host.
    attachRunnerTooltip(row, "runner-1", "clean.1", false);
    host.show();
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(state.tappedID(), std::nullopt);
    EXPECT_TRUE(row->checkBox()->isChecked()); // the click still toggles the row

    // Here clicks may pin, but neither the widget nor a parent has a state installed. The click
    // must pass without effect.
    QWidget orphan;
    attachRunnerTooltip(&orphan, "runner-2", "all.2", true);
    orphan.show();
    QTest::mouseClick(&orphan, Qt::LeftButton);
    EXPECT_EQ(orphan.toolTip().toStdString(), "runner-2");
    EXPECT_NE(name, nullptr);
}

} // namespace
} // namespace corvane
