/*
 * Exercises the tray item and the popover it opens, from the drawing of the label to the closing
 * of the window. A status from the coordinator goes through a renderer, whose icon and text end up
 * on the item; the fake renderer here encodes the status in both, so that the tests can read it
 * back. The popover is created on opening and dropped on closing, together with the refresh loop
 * it holds in a normal run. Without a tray the same content sits in an ordinary window, whose
 * close button asks before quitting.
 */
#include "AppHarness.h"

#include "model/PopoverViewModel.h"

#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

// Draws a label that says what it was drawn for, and counts the drawings.
struct FakeLabels {
    // Shared with the renderer, which is copied into the item, so the test sees the drawings made
    // by that copy.
    std::shared_ptr<std::vector<MenuBarStatus>> drawn = std::make_shared<std::vector<MenuBarStatus>>();

    StatusItem::LabelRenderer renderer() const
    {
        return [drawn = drawn](const MenuBarStatus& status) {
            drawn->push_back(status);
            // The icon's width carries the busy count and its colour the attention flag: one busy
            // runner gives 17 by 16 pixels in green.
            QImage image(16 + status.busyCount, 16, QImage::Format_ARGB32);
            image.fill(status.needsAttention ? Qt::red : Qt::green);
            return StatusItem::Label{QIcon(QPixmap::fromImage(image)), QStringLiteral("Corvane, %1 busy").arg(status.busyCount)};
        };
    }
};

PopoverWindow::ContentFactory plainContent()
{
    return [](QWidget* parent) { return new QLabel(QStringLiteral("content"), parent); };
}

TEST(StatusItemTests, DrawsTheLabelAgainOnlyWhenItsStatusChanges)
{
    AppHarness harness;
    const std::string root = harness.addRunnerFolder("alpha");
    harness.settings->addUserAddedRoot(root);
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    FakeLabels labels;
    app.showMenuBarItem(StatusItem::Presentation::tray, labels.renderer(), plainContent());
    StatusItem& item = *app.statusItem();
    // Showing the item draws once, with no runner busy and nothing needing attention.
    EXPECT_EQ(*labels.drawn, std::vector<MenuBarStatus>{MenuBarStatus(0, false)});
    EXPECT_EQ(item.toolTip(), "Corvane, 0 busy");
    EXPECT_FALSE(item.icon().isNull());

    // The same status after a rebuild draws nothing.
    app.viewModel().rebuildNow();
    EXPECT_EQ(labels.drawn->size(), 1u);

    // A job starts: one drawing, with the count.
    ProcessInfoSnapshot listener;
    listener.pid = 40;
    listener.ppid = 1;
    listener.uid = appUserID;
    listener.executablePath = root + "/bin/Runner.Listener";
    ProcessInfoSnapshot worker = listener;
    worker.pid = 41;
    // The worker's parent is the listener's pid, 40, and both executables lie under the runner's
    // folder; together they make the runner count as busy.
    worker.ppid = 40;
    worker.executablePath = root + "/bin/Runner.Worker";
    worker.startTime = harness.clock->now;
    harness.processes->setProcesses({listener, worker});
    app.viewModel().rebuildNow();
    app.viewModel().rebuildNow();
    // Two rebuilds saw the job, yet only the change from 0 to 1 was drawn.
    EXPECT_EQ(*labels.drawn, (std::vector<MenuBarStatus>{MenuBarStatus(0, false), MenuBarStatus(1, false)}));
    EXPECT_EQ(item.toolTip(), "Corvane, 1 busy");
}

TEST(StatusItemTests, APopupIsBuiltWhenOpenedAndRebuiltAfterItClosed)
{
    AppHarness harness;
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    FakeLabels labels;
    app.showMenuBarItem(StatusItem::Presentation::tray, labels.renderer(), plainContent());
    StatusItem& item = *app.statusItem();
    EXPECT_EQ(item.popover(), nullptr);

    item.togglePopover();
    // A guarded pointer, because the window is deleted during this test and a plain one would be
    // left dangling.
    QPointer<PopoverWindow> first = item.popover();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->kind(), PopoverWindow::Kind::popup);
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(first->width(), PopoverWindow::popoverWidth);

    item.togglePopover();
    // The item forgets its popover at once, while the deletion itself needs the event loop and is
    // awaited on the next line.
    EXPECT_EQ(item.popover(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&first] { return first.isNull(); }, waitLimitMs));

    item.openPopover();
    ASSERT_NE(item.popover(), nullptr);
    EXPECT_TRUE(item.popover()->isVisible());
}

TEST(StatusItemTests, ThePopoverLoopRunsWhileThePopoverIsShownInANormalRun)
{
    for (const bool normalRun : {true, false}) {
        SCOPED_TRACE(normalRun ? "normal run" : "UI test");
        AppHarness harness;
        CorvaneApp& app = harness.start(normalRun ? QStringList{"Corvane"} : QStringList{"Corvane", "-CV_UI_TEST"});
        FakeLabels labels;
        app.showMenuBarItem(StatusItem::Presentation::tray, labels.renderer(), plainContent());
        app.statusItem()->openPopover();
        PopoverWindow* popover = app.statusItem()->popover();
        ASSERT_NE(popover, nullptr);
        // qobject_cast turns a null task into a null loop, so the UI-test case needs no check of
        // its own.
        auto* loop = qobject_cast<RefreshLoop*>(popover->shownTask());
        EXPECT_EQ(loop != nullptr, normalRun);
        if (loop) {
            EXPECT_EQ(loop->schedule(), RefreshLoop::popoverSchedule);
            QPointer<RefreshLoop> watched = loop;
            app.statusItem()->closePopover();
            // Checked without waiting: the loop has to end with the closing itself, not when the
            // window is deleted later.
            EXPECT_TRUE(watched.isNull());
        }
    }
}

TEST(StatusItemTests, WithoutATrayThePopoverIsANormalWindowThatClosesIntoTheQuitConfirmation)
{
    AppHarness harness;
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    FakeLabels labels;
    app.showMenuBarItem(StatusItem::Presentation::window, labels.renderer(), plainContent());
    // This presentation opens its window by itself; nothing here calls openPopover.
    PopoverWindow* window = app.statusItem()->popover();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->kind(), PopoverWindow::Kind::window);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(window->width(), PopoverWindow::popoverWidth);
    // The fake label is filled with one colour, so a single pixel shows that the window took its
    // icon from the renderer; green means no attention needed.
    EXPECT_EQ(window->windowIcon().pixmap(16).toImage().pixelColor(4, 4), QColor(Qt::green));

    // The window manager's close button: the quit confirmation, and the window stays.
    ASSERT_NE(window->windowHandle(), nullptr);
    // Closing through the QWindow sends a close event, which the popover can refuse, just as a
    // window manager's request does.
    window->windowHandle()->close();
    EXPECT_TRUE(app.viewModel().screen().is<PopoverViewModel::Screen::QuitConfirm>());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(harness.record->terminations, 0);
}

TEST(StatusItemTests, QuittingTerminatesOnce)
{
    AppHarness harness;
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    app.quit();
    // With no action in progress the termination comes within the call to quit, so there is
    // nothing to wait for.
    EXPECT_EQ(harness.record->terminations, 1);
}

} // namespace
} // namespace corvane::testing
