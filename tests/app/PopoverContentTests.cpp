// The shell's actions as the real popover reaches them: quitting through the quit confirmation,
// adding a folder from the empty state, the welcome screen's login switch, the GitHub banner's
// terminal, and the tray's label.
#include "AppHarness.h"

#include "app/PopoverContent.h"
#include "model/PopoverViewModel.h"
#include "views/screens/QuitConfirmView.h"
#include "views/widgets/Button.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::testing {
namespace {

// The application with the real popover content, shown in its window (no tray offscreen).
struct ShownApp {
    explicit ShownApp(AppHarness& harness, const QStringList& arguments = {"Corvane", "-CV_UI_TEST"},
                      const QStringList& environment = {})
        : app(harness.start(arguments, environment))
        , content(std::make_unique<PopoverContent>(app))
    {
        app.showMenuBarItem(StatusItem::Presentation::window, PopoverContent::menuBarLabel,
                            [this](QWidget* parent) { return content->make(parent); });
    }
    ~ShownApp() { app.statusItem()->closePopover(); }

    // Waits for the control with this identifier on the shown screen, and presses it.
    bool press(const QString& identifier) const
    {
        QAbstractButton* button = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
                PopoverWindow* window = app.statusItem()->popover();
                button = window ? window->findChild<QAbstractButton*>(identifier) : nullptr;
                return button != nullptr && button->isVisibleTo(window);
            },
            waitLimitMs);
        if (found)
            button->click();
        return found;
    }

    CorvaneApp& app;
    std::unique_ptr<PopoverContent> content;
};

TEST(PopoverContentTests, TheQuitButtonQuitsOnlyThroughItsConfirmation)
{
    AppHarness harness;
    harness.addRunnerFolder("alpha");
    ShownApp shown(harness);
    shown.app.addChosenRunnerFolder(appHome + "/runners/alpha");

    ASSERT_TRUE(shown.press("popover.quitButton"));
    EXPECT_TRUE(shown.app.viewModel().screen().is<PopoverViewModel::Screen::QuitConfirm>());
    EXPECT_EQ(harness.record->terminations, 0);

    QuitConfirmView* confirmation = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (confirmation = shown.app.statusItem()->popover()->findChild<QuitConfirmView*>()) != nullptr; },
        waitLimitMs));
    confirmation->confirmButton()->click();
    EXPECT_EQ(harness.record->terminations, 1);
}

// A clean stops a runner and starts it again at its end: quitting in between would leave the
// runner stopped, so the application ends only once the action has finished.
TEST(PopoverContentTests, QuittingWhileAnActionRunsWaitsUntilItHasFinished)
{
    AppHarness harness;
    const std::string root = harness.addRunnerFolder("alpha");
    ProcessInfoSnapshot listener; // started by hand: the clean waits for it to end
    listener.pid = 700;
    listener.ppid = 1;
    listener.uid = appUserID;
    listener.executablePath = root + "/bin/Runner.Listener";
    harness.processes->setProcesses({listener});
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    app.addChosenRunnerFolder(root);
    ASSERT_EQ(app.viewModel().runners().size(), 1u);

    QCoro::Task<> clean = app.viewModel().clean(app.viewModel().runners(), {CleanupSection::checkouts});
    ASSERT_TRUE(app.viewModel().actionInProgress());
    app.quit();
    app.quit();
    EXPECT_EQ(harness.record->terminations, 0);

    harness.processes->setProcesses({});
    ASSERT_TRUE(QTest::qWaitFor([&app] { return !app.viewModel().actionInProgress(); }, waitLimitMs * 2));
    EXPECT_EQ(harness.record->terminations, 1);
}

TEST(PopoverContentTests, TheEmptyStateAddsTheChosenFolder)
{
    AppHarness harness;
    harness.record->chosenFolder = harness.addRunnerFolder("alpha");
    ShownApp shown(harness);
    ASSERT_TRUE(shown.press("popover.addRunnerFolder"));
    ASSERT_TRUE(QTest::qWaitFor([&harness] { return harness.record->chooserCalls == 1; }, waitLimitMs));
    EXPECT_EQ(harness.runnerNames(), std::vector<std::string>{"alpha"});
}

TEST(PopoverContentTests, TheWelcomeSwitchRegistersAndUnregistersTheLoginItem)
{
    AppHarness harness;
    // A unit-test host: no refreshing, but the welcome screen shows on first launch.
    ShownApp shown(harness, {"Corvane"}, {"XCTestConfigurationFilePath="});
    ASSERT_TRUE(shown.press("welcome.openAtLogin"));
    ASSERT_TRUE(shown.press("welcome.openAtLogin"));
    EXPECT_EQ(harness.record->loginItemCalls, (std::vector<std::string>{"register", "unregister"}));
    ASSERT_TRUE(shown.press("welcome.continue"));
    EXPECT_TRUE(harness.settings->hasCompletedWelcome());
}

TEST(PopoverContentTests, TheGitHubBannerOpensTheDesktopsTerminal)
{
    AppHarness harness;
    harness.addRunnerFolder("alpha");
    harness.gitHub->setAuthStatus(GitHubError::signedOut());
    ShownApp shown(harness);
    shown.app.addChosenRunnerFolder(appHome + "/runners/alpha");
    QCoro::Task<> check = shown.app.viewModel().recheckGitHub();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.app.viewModel().gitHubCheckStatus().isOk() &&
                                             shown.app.viewModel().gitHubSetupCommand().has_value(); },
                                waitLimitMs));

    ASSERT_TRUE(shown.press("popover.gitHubBannerAction"));
    EXPECT_EQ(harness.record->terminalsOpened, std::vector<QString>{"/usr/bin/xterm"});
}

TEST(PopoverContentTests, TheTrayLabelIsTheViewsLabel)
{
    AppHarness harness;
    ShownApp shown(harness);
    EXPECT_EQ(shown.app.statusItem()->toolTip(), "Corvane");
    EXPECT_FALSE(shown.app.statusItem()->icon().isNull());
    EXPECT_EQ(PopoverContent::menuBarLabel(MenuBarStatus(2, true)).spokenLabel, "Corvane, 2 jobs running, needs you");
}

} // namespace
} // namespace corvane::testing
