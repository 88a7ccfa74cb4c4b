/*
 * Opens real popover windows around plain widgets of a known height and checks their size, place
 * and lifetime. The content comes from a factory that the window calls with itself or a child as
 * parent, and an optional second callback starts something that the window owns while it is shown.
 * Some effects are immediate and others need the event loop, so the latter are awaited with
 * qWaitFor.
 */
#include "app/PopoverWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

constexpr int waitLimitMs = 10000;

// Content of a fixed height, as the popover's root view is.
PopoverWindow::ContentFactory contentOfHeight(int height)
{
    return [height](QWidget* parent) {
        auto* content = new QWidget(parent);
        content->setFixedSize(PopoverWindow::popoverWidth, height);
        return content;
    };
}

TEST(PopoverWindowTests, FitsItsContentAndScrollsWhatTheScreenCannotHold)
{
    // The tall row is derived from the screen in use, so it overflows whatever size the platform
    // reports.
    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    struct Row {
        const char* name;
        int contentHeight;
        bool scrolls;
    };
    const Row rows[] = {
        {"short content", 300, false},
        {"content taller than the screen", screenHeight * 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopoverWindow window(PopoverWindow::Kind::popup, contentOfHeight(row.contentHeight), {});
        // An empty icon rectangle stands for a tray without geometry, so the window is placed from
        // the pointer.
        window.popUp(QRect(), QPoint(100, 10));
        EXPECT_EQ(window.scrolls(), row.scrolls);
        if (row.scrolls) {
            EXPECT_LE(window.height(), screenHeight);
            // A scrolling window has to be wider than its content, or the scroll bar would cover
            // part of it.
            EXPECT_GT(window.width(), PopoverWindow::popoverWidth);
        } else {
            EXPECT_EQ(window.size(), QSize(PopoverWindow::popoverWidth, row.contentHeight));
        }
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window.geometry()));
    }
}

TEST(PopoverWindowTests, FollowsTheContentWhenItsHeightChanges)
{
    PopoverWindow window(PopoverWindow::Kind::window, contentOfHeight(200), {});
    window.openAsWindow();
    window.content()->setFixedHeight(320);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.height() == 320; }, waitLimitMs));
    EXPECT_EQ(window.width(), PopoverWindow::popoverWidth);
}

TEST(PopoverWindowTests, KeepsWhatItStartedOnlyWhileShown)
{
    int started = 0;
    QPointer<QObject> task;
    // Ownership goes to the window with the returned pointer; the QPointer keeps watching the
    // object and turns null when it is deleted.
    auto whileShown = [&started, &task]() {
        ++started;
        auto owned = std::make_unique<QObject>();
        task = owned.get();
        return owned;
    };
    // Allocated with new because a closed popup deletes itself; a window on the stack would be
    // destroyed twice.
    auto* popup = new PopoverWindow(PopoverWindow::Kind::popup, contentOfHeight(100), whileShown);
    QPointer<PopoverWindow> watched = popup;
    popup->popUp(QRect(10, 0, 20, 20), {});
    EXPECT_EQ(started, 1);
    EXPECT_EQ(popup->shownTask(), task.data());

    // Escape closes a popup; it goes with what it started.
    QTest::keyClick(popup, Qt::Key_Escape);
    // The started object must be gone as soon as the key is handled, while the window itself may
    // wait for the event loop to delete it.
    EXPECT_TRUE(task.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull(); }, waitLimitMs));
    EXPECT_EQ(started, 1);
}

} // namespace
} // namespace corvane
