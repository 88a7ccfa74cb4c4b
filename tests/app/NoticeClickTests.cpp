/*
 * Simulates clicks on a notification or its button and checks which screen the popover shows. Each
 * table row builds a notice about a real or an unknown runner, passes it to the application with
 * the popover closed, and compares the resulting screen. The same test body also proves that a
 * click leads at most to a confirmation, by counting the commands run before and after it.
 */
#include "AppHarness.h"

#include "attention/AttentionNotice.h"
#include "model/PopoverViewModel.h"

#include <QImage>
#include <QLabel>

#include "TableCases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace corvane::testing {
namespace {

using Screen = PopoverViewModel::Screen;
using Action = AttentionNotice::Action;

struct ClickCase {
    const char* name;
    bool aboutTheRunner; // else about a runner Corvane no longer shows
    Action action;
    bool onButton;
    // A function and not a plain value, because the confirmation screens carry the runner's
    // snapshot, which exists only once the application has started and found the folder.
    std::function<Screen(const RunnerSnapshot&)> expected;
};

CORVANE_TABLE_CASE_PRINTS(ClickCase, row.name)

const ClickCase clickCases[] = {
    {"the notification opens the runner's row", true, Action::reinstate, false,
     [](const RunnerSnapshot&) { return Screen::allRunners(); }},
    {"Reinstate opens its confirmation", true, Action::reinstate, true,
     [](const RunnerSnapshot& r) { return Screen::reinstateConfirm(r); }},
    {"Start opens its confirmation", true, Action::startService, true,
     [](const RunnerSnapshot& r) { return Screen::serviceActionConfirm(r, PopoverViewModel::ServiceAction::start); }},
    {"a runner no longer shown opens the popover", false, Action::reinstate, true,
     [](const RunnerSnapshot&) { return Screen::popover(); }},
};

class NoticeClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(NoticeClick, OpensThePopoverAtTheRunnerWithoutActing)
{
    const ClickCase& c = GetParam();
    AppHarness harness;
    harness.settings->addUserAddedRoot(harness.addRunnerFolder("alpha"));
    CorvaneApp& app = harness.start({"Corvane", "-CV_UI_TEST"});
    app.showMenuBarItem(
        StatusItem::Presentation::window,
        [](const MenuBarStatus&) { return StatusItem::Label{QIcon(QPixmap(16, 16)), "Corvane"}; },
        [](QWidget* parent) { return new QLabel(QStringLiteral("content"), parent); });
    // A UI-test run has no refresh loop, so the runner list is built by hand here.
    app.viewModel().rebuildNow();
    ASSERT_EQ(app.viewModel().runners().size(), 1u);
    const RunnerSnapshot runner = app.viewModel().runners()[0];
    // The window presentation opens its popover as soon as it is shown. Closing it first makes the
    // visibility check below depend on the click.
    app.statusItem()->closePopover();

    AttentionNotice notice;
    notice.runnerID = c.aboutTheRunner ? runner.id : "gone";
    notice.action = c.action;
    // Counted after start-up and the rebuild, so that commands they may have run are not blamed on
    // the click.
    const auto commandsBefore = harness.commands->received().size();
    app.openAtNotice(notice, c.onButton);

    EXPECT_EQ(app.viewModel().screen(), c.expected(runner));
    ASSERT_NE(app.statusItem()->popover(), nullptr);
    EXPECT_TRUE(app.statusItem()->popover()->isVisible());
    EXPECT_EQ(harness.commands->received().size(), commandsBefore) << "a click ran a command";
}

INSTANTIATE_TEST_SUITE_P(Cases, NoticeClick, ::testing::ValuesIn(clickCases),
                         caseName<ClickCase>);

} // namespace
} // namespace corvane::testing
