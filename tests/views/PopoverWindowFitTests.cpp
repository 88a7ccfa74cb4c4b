// The popover's views in the application's popover window: however many runners there are, the
// window stays inside the screen's available area and the content beyond it scrolls.
#include "PopoverFixture.h"
#include "TableCases.h"
#include "app/PopoverWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace corvane::testing {
namespace {

using State = RunnerSetup::State;
using Screen = PopoverViewModel::Screen;

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds.
constexpr int waitLimitMs = 10000;

// A popup deletes itself when it closes (losing focus, say), so the test holds it only weakly.
class Popup {
public:
    // Creates the window and pops it up at once. The rectangle passed is null, so the point (100,
    // 10) is the only position given.
    explicit Popup(const PopoverWindow::ContentFactory& content)
        : window_(new PopoverWindow(PopoverWindow::Kind::popup, content, {}))
    {
        window_->popUp(QRect(), QPoint(100, 10));
    }
    // If the popup has already deleted itself the pointer is null, and deleting null does nothing.
    ~Popup() { delete window_.data(); }
    // A copy's destructor would delete the window that the other object still uses.
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;

    // Null once the popup has closed, so check isOpen() before using it.
    PopoverWindow* operator->() const { return window_.data(); }
    bool isOpen() const { return !window_.isNull(); }

private:
    QPointer<PopoverWindow> window_;
};

struct FitCase {
    const char* name;
    int runners;
    State state;
    bool allRunnersList; // else the main popover
    bool scrolls;
};
CORVANE_TABLE_CASE_PRINTS(FitCase, row.name)

class PopoverWindowFit : public ::testing::TestWithParam<FitCase> {
protected:
    // Publishes the runners before choosing the screen. Each gets a distinct name and 1 GB of
    // checkouts.
    void addRunners(const FitCase& row)
    {
        for (int index = 0; index < row.runners; ++index) {
            RunnerSetup setup{"runner-" + std::to_string(index), row.state};
            setup.disk.checkoutsBytes = 1'000'000'000;
            machine.add(setup);
        }
        machine.publish();
        if (row.allRunnersList)
            machine.viewModel().setScreen(Screen::allRunners());
    }

    // The factory captures the fixture and hands its members to the view. The window must
    // therefore go before the fixture does, which holds because the test keeps it in a local
    // variable.
    PopoverWindow::ContentFactory rootView()
    {
        return [this](QWidget* parent) {
            return new PopoverRootView(machine.viewModel(), settings, shell.actions(), true, parent);
        };
    }

    // What ends the screen: the list's last row, or the main popover's footer.
    QString bottomElement(const FitCase& row)
    {
        if (!row.allRunnersList)
            return QStringLiteral("popover.footer");
        // back() needs at least one runner; every case adds three or more.
        return QStringLiteral("allRunners.row.") + QString::fromStdString(machine.viewModel().runners().back().id);
    }

    ViewTestMachine machine;
    FakeWelcomeSettings settings;
    RecordedShell shell;
};

TEST_P(PopoverWindowFit, StaysOnTheScreenAndScrollsWhatItCannotHold)
{
    const FitCase& row = GetParam();
    addRunners(row);
    Popup window(rootView());
    settle();

    // The layout settles through the event loop, so the scroll state is polled. isOpen() comes
    // first in the condition to avoid following a null pointer, and the assertion ends the test
    // before later lines use a closed window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isOpen() && window->scrolls() == row.scrolls; }, waitLimitMs));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window->geometry()));
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // No frame, and behind the content the popover's own background.
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    QWidget* viewport = scroll->viewport();
    EXPECT_EQ(viewport->palette().color(viewport->backgroundRole()),
              window->content()->palette().color(window->content()->backgroundRole()));
    // Content that fits is neither cut off nor padded: both heights must be equal.
    if (!row.scrolls) {
        EXPECT_EQ(window->height(), window->content()->height());
        return;
    }
    EXPECT_LT(window->height(), window->content()->height());
    QWidget* bottom = child(*window->content(), bottomElement(row));
    ASSERT_NE(bottom, nullptr);
    // ensureWidgetVisible scrolls just far enough to show the element with its default margin of
    // 50 pixels, and stops at the end of the range. Reaching the maximum shows that little or
    // nothing lies below the element.
    scroll->ensureWidgetVisible(bottom);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
    EXPECT_TRUE(viewport->rect().contains(QRect(bottom->mapTo(viewport, QPoint(0, 0)), bottom->size())));
}

// The list is tried on both sides of the limit, with 3 and 30 runners. The generator turns the
// row's name into the test's name, so names must be unique and use letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Popover, PopoverWindowFit,
    ::testing::Values(FitCase{"FewRunnersInTheList", 3, State::idle, true, false},
                      FitCase{"ThirtyRunnersInTheList", 30, State::idle, true, true},
                      FitCase{"ThirtyBusyRunnersInThePopover", 30, State::busy, false, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace corvane::testing
