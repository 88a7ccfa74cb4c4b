/*
 * Builds the confirmation screens directly, without the popover around them, and checks their
 * wording, when the confirm button is enabled, and how they answer clicks and keys. A test
 * publishes a runner to the ViewTestMachine, hands the returned snapshot to a view together with
 * callbacks that count, and then reads child widgets by object name. Two table-driven suites cover
 * the service-action warning and the keyboard; single tests cover a running action, removal,
 * quitting and reinstating. googletest makes a new fixture for each case, so the counters start at
 * zero.
 */
#include "ViewTestMachine.h"
#include "ViewTestSupport.h"
#include "views/screens/CleanInactiveConfirmView.h"
#include "views/screens/CleanOneRunnerConfirmView.h"
#include "views/screens/QuitConfirmView.h"
#include "views/screens/ReinstateConfirmView.h"
#include "views/screens/RemoveConfirmView.h"
#include "views/screens/ServiceActionConfirmView.h"
#include "views/widgets/Button.h"
#include "views/widgets/Toggles.h"
#include "TableCases.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane {
namespace {

using testing::RunnerSetup;
using testing::ViewTestMachine;
using State = RunnerSetup::State;
using ServiceAction = coordinator::ServiceAction;

class ConfirmScreensTest : public ::testing::Test {
protected:
    ViewTestMachine machine;
    int cancels = 0;
    int confirms = 0;
    // Both lambdas capture the fixture, so a screen that holds them must be gone before the
    // fixture is. The screens are locals of the test bodies, which end first.
    std::function<void()> cancel = [this] { ++cancels; };
    std::function<void()> confirm = [this] { ++confirms; };
};

struct ServiceCase {
    const char* name;
    State state;
    ServiceAction action;
    const char* warning; // "" when none
    // Checked before the acknowledgement, so the expected tint holds for a disabled confirm button
    // too.
    ui::Tone tint;
};
CORVANE_TABLE_CASE_PRINTS(ServiceCase, row.name)

class ServiceActionCases : public ConfirmScreensTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceActionCases, WarnOfABusyJobAndWaitForTheAcknowledgement)
{
    const ServiceCase& row = GetParam();
    // The false says that no action is running, which leaves the warning as the one thing here
    // that can hold the confirm button back.
    ServiceActionConfirmView view(machine.addPublished(RunnerSetup{"runner-1", row.state}), row.action, false, cancel, confirm);
    view.show();
    EXPECT_EQ(testing::textOf(view, "serviceAction.title"),
              coordinator::actionWord(row.action) + " runner-1");
    EXPECT_EQ(testing::textOf(view, "serviceAction.titleSubtitle"), "octo/app");
    EXPECT_EQ(view.confirmButton()->text().toStdString(), coordinator::actionWord(row.action));
    EXPECT_EQ(view.confirmButton()->tint(), row.tint);
    // An absent warning widget reads as "", so an empty row.warning also passes when the screen
    // has no such child.
    EXPECT_EQ(testing::hasChild(view, "serviceAction.warning") ? testing::textOf(view, "serviceAction.warning") : "",
              row.warning);
    // A first character of NUL means the empty string. Such a row ends here, before the lookup of
    // an acknowledge control that it does not ask for.
    if (*row.warning == '\0') {
        EXPECT_TRUE(view.confirmButton()->isEnabled());
        return;
    }
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    auto* acknowledge = testing::child<QAbstractButton>(view, "serviceAction.acknowledge");
    QTest::mouseClick(acknowledge, Qt::LeftButton);
    EXPECT_TRUE(view.confirmButton()->isEnabled());
    // The second click takes the acknowledgement back: the confirm button follows the toggle's
    // present state and does not stay enabled after one click.
    QTest::mouseClick(acknowledge, Qt::LeftButton);
    EXPECT_FALSE(view.confirmButton()->isEnabled());
}

// The warning depends on state and action together: a busy runner warns for stop and restart but
// not for start. The tint follows the action alone, as StopIdle is red without a warning and both
// start rows are blue. The last argument turns the row's name into the test's name, so names must
// be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Confirm, ServiceActionCases,
    ::testing::Values(
        ServiceCase{"StopBusy", State::busy, ServiceAction::stop,
                    "This runner is currently running a job. Stopping it now will fail the running job.", ui::Tone::red},
        ServiceCase{"RestartBusy", State::busy, ServiceAction::restart,
                    "This runner is currently running a job. Restarting it now will fail the running job.", ui::Tone::red},
        ServiceCase{"StartBusy", State::busy, ServiceAction::start, "", ui::Tone::blue},
        ServiceCase{"StopIdle", State::idle, ServiceAction::stop, "", ui::Tone::red},
        ServiceCase{"StartStopped", State::offline, ServiceAction::start, "", ui::Tone::blue}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The running flag reaches the screens in two ways, through the constructor and through
// setRunning. The reinstate screen gets both, so a screen built during an action must recover its
// label and its button without being rebuilt.
TEST_F(ConfirmScreensTest, ARunningActionDisablesEveryConfirmAndRelabelsRemoveAndReinstate)
{
    const RunnerSnapshot idle = machine.addPublished(RunnerSetup{"runner-1"});
    // The runner is idle, so the running flag, not a busy-job warning, is what disables this
    // button.
    ServiceActionConfirmView service(idle, ServiceAction::restart, true, cancel, confirm);
    EXPECT_FALSE(service.confirmButton()->isEnabled());
    RemoveConfirmView remove(idle, true, cancel, confirm);
    EXPECT_EQ(remove.confirmButton()->text().toStdString(), "Removing");
    EXPECT_FALSE(remove.confirmButton()->isEnabled());
    // The {} is an empty edit callback; this test types nothing into the labels field.
    ReinstateConfirmView reinstate(idle, "self-hosted", true, {}, cancel, confirm);
    EXPECT_EQ(reinstate.confirmButton()->text().toStdString(), "Reinstating");
    reinstate.setRunning(false);
    EXPECT_EQ(reinstate.confirmButton()->text().toStdString(), "Reinstate");
    EXPECT_TRUE(reinstate.confirmButton()->isEnabled());
}

TEST_F(ConfirmScreensTest, RemovalShowsTheWholeFolderAndRefusesABusyRunner)
{
    RunnerSetup dropped{"gone-1"};
    // The three parts add up to 1,000,000,000 + 400,000,000 + 100,000,000 = 1,500,000,000 bytes,
    // expected as "1.5 GB" in decimal units. Kept logs count here because removal takes the whole
    // folder, whereas the cleaning total leaves them out.
    dropped.disk.checkoutsBytes = 1'000'000'000;
    dropped.disk.binariesBytes = 400'000'000;
    dropped.disk.keptLogsBytes = 100'000'000;
    RemoveConfirmView view(machine.addPublished(dropped), false, cancel, confirm);
    EXPECT_EQ(testing::textOf(view, "remove.title"), "Remove gone-1 from this Mac");
    EXPECT_EQ(testing::textOf(view, "remove.size"), "1.5 GB");
    EXPECT_EQ(testing::textOf(view, "remove.path"), ViewTestMachine::rootOf("gone-1"));
    EXPECT_TRUE(view.confirmButton()->isEnabled());
    EXPECT_EQ(view.confirmButton()->text().toStdString(), "Remove runner");

    // A name cannot forge a line of the screen.
    RemoveConfirmView forged(machine.addPublished(RunnerSetup{"gone-2\nFrees 0 MB"}), false, cancel, confirm);
    // The doubled backslash in the literal stands for two visible characters, a backslash and an
    // n. The newline in the name is shown escaped, so the title stays on one line.
    EXPECT_EQ(testing::textOf(forged, "remove.title"), "Remove gone-2\\nFrees 0 MB from this Mac");

    RunnerSetup busy{"busy-1", State::busy};
    busy.issue = DiscoveryIssue::needsAccess; // and never measured
    RemoveConfirmView busyView(machine.addPublished(busy), false, cancel, confirm);
    // The running flag is false here, so the runner's busy state by itself has to disable the
    // button.
    EXPECT_FALSE(busyView.confirmButton()->isEnabled());
    // Without any byte counts the size still reads as a number, "0 MB", and not as an empty text.
    EXPECT_EQ(testing::textOf(busyView, "remove.size"), "0 MB");
}

// Quitting differs from the other screens: a running action leaves the confirm button enabled, and
// confirming records the wish to quit afterwards. Once clicked, the button is disabled, so the
// wish cannot be given twice.
TEST_F(ConfirmScreensTest, WhileAnActionRunsQuitSaysItWaitsForIt)
{
    QuitConfirmView screen(true, cancel, confirm);
    auto* note = screen.findChild<QWidget*>("quit.waitNote");
    ASSERT_NE(note, nullptr);
    // The screen is not shown in this test, so isVisible() would be false whatever the note's
    // state. isVisibleTo asks whether the note would appear if the screen did.
    EXPECT_TRUE(note->isVisibleTo(&screen));
    EXPECT_EQ(screen.confirmButton()->text().toStdString(), "Quit when done");
    EXPECT_TRUE(screen.confirmButton()->isEnabled());

    QTest::mouseClick(screen.confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(screen.confirmButton()->text().toStdString(), "Quitting when done");
    EXPECT_FALSE(screen.confirmButton()->isEnabled());

    // When the action ends with the screen still up, the earlier click is not remembered in the
    // button: it is a plain, enabled "Quit" again.
    screen.setRunning(false);
    EXPECT_FALSE(note->isVisibleTo(&screen));
    EXPECT_EQ(screen.confirmButton()->text().toStdString(), "Quit");
    EXPECT_TRUE(screen.confirmButton()->isEnabled());
}

TEST_F(ConfirmScreensTest, ReinstateShowsTheDetailsAndEditsTheLabelsText)
{
    RunnerSetup organisation{"org-runner"};
    // An empty repository must come out as "unknown" in the details, not as a blank.
    organisation.repo = "";
    // Declared before the view because the edit callback holds a reference to it; locals are
    // destroyed in reverse order, so the view goes first.
    std::vector<std::string> edits;
    ReinstateConfirmView view(machine.addPublished(organisation), "self-hosted,macOS", false,
                              [&](std::string text) { edits.push_back(text); }, cancel, confirm);
    EXPECT_EQ(testing::textOf(view, "reinstate.title"), "Reinstate org-runner");
    EXPECT_EQ(testing::textOf(view, "reinstate.repo"), "unknown");
    EXPECT_EQ(testing::textOf(view, "reinstate.folder"), ViewTestMachine::rootOf("org-runner"));
    EXPECT_EQ(view.labelsField()->text().toStdString(), "self-hosted,macOS");
    EXPECT_EQ(view.labelsField()->placeholderText().toStdString(), "Labels");
    // Puts the cursor at the end without selecting, so that the typed character is appended to the
    // labels and does not replace or split them.
    view.labelsField()->end(false);
    QTest::keyClick(view.labelsField(), Qt::Key_X);
    // One key press gives exactly one callback, and it carries the field's whole text, not the
    // typed character. Key_X without Shift types a lowercase x.
    EXPECT_EQ(edits, std::vector<std::string>{"self-hosted,macOSx"});
    view.setLabelsText("gpu");
    EXPECT_EQ(view.labelsField()->text().toStdString(), "gpu");
    EXPECT_EQ(edits.size(), 1u); // the coordinator's own change is not echoed back
}

// Which screen, built with counting actions, and how its keys answer.
struct KeyCase {
    const char* name;
    // The first function is the cancel action and the second the confirm action. The builders
    // below share this signature so that one test body can run every screen.
    std::function<std::unique_ptr<ConfirmationScreen>(const RunnerSnapshot&, std::function<void()>, std::function<void()>)> build;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Expected totals after a single key press; 0 and 0 means the screen ignored the key.
    int cancels;
    int confirms;
};
CORVANE_TABLE_CASE_PRINTS(KeyCase, row.name)

std::unique_ptr<ConfirmationScreen> cleanOne(const RunnerSnapshot& r, std::function<void()> c, std::function<void()> f)
{
    // This screen passes a value to its confirm callback. The generic lambda drops it, so the
    // plain counting function fits.
    return std::make_unique<CleanOneRunnerConfirmView>(r, false, std::nullopt, c, [f](auto) { f(); });
}
std::unique_ptr<ConfirmationScreen> cleanInactive(const RunnerSnapshot& r, std::function<void()> c, std::function<void()> f)
{
    // The one runner becomes a list of one, and the two values given to the confirm callback are
    // dropped.
    return std::make_unique<CleanInactiveConfirmView>(std::vector<RunnerSnapshot>{r}, false, std::nullopt, c,
                                                      [f](auto, bool) { f(); });
}
std::unique_ptr<ConfirmationScreen> remove(const RunnerSnapshot& r, std::function<void()> c, std::function<void()> f)
{
    return std::make_unique<RemoveConfirmView>(r, false, c, f);
}
std::unique_ptr<ConfirmationScreen> reinstate(const RunnerSnapshot& r, std::function<void()> c, std::function<void()> f)
{
    // The nullptr makes an empty edit callback, since the keyboard cases change no labels.
    return std::make_unique<ReinstateConfirmView>(r, "self-hosted", false, nullptr, c, f);
}
std::unique_ptr<ConfirmationScreen> service(const RunnerSnapshot& r, std::function<void()> c, std::function<void()> f)
{
    // The test supplies an idle runner, so no acknowledgement is needed and an ignored key cannot
    // be blamed on a disabled button.
    return std::make_unique<ServiceActionConfirmView>(r, ServiceAction::restart, false, c, f);
}
// The snapshot is unused and unnamed; it is there to match the signature that KeyCase::build
// expects.
std::unique_ptr<ConfirmationScreen> quit(const RunnerSnapshot&, std::function<void()> c, std::function<void()> f)
{
    return std::make_unique<QuitConfirmView>(false, c, f);
}

class KeyboardCases : public ConfirmScreensTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyboardCases, EscapeCancelsOnlyTheNamedShortcutConfirmsAndReturnDoesNothing)
{
    RunnerSetup setup{"idle-1"};
    // Gives the cleaning screens 200 MB to offer, so that their confirm button can be used. The
    // other screens get the same runner.
    setup.disk.checkoutsBytes = 200'000'000;
    std::unique_ptr<ConfirmationScreen> screen = GetParam().build(machine.addPublished(setup), cancel, confirm);
    // Qt delivers shortcuts to the active window, so the screen must be shown and active before
    // the key is sent.
    testing::showActive(*screen);
    testing::pressKey(screen.get(), GetParam().key, GetParam().modifiers);
    EXPECT_EQ(cancels, GetParam().cancels);
    EXPECT_EQ(confirms, GetParam().confirms);
}

// On macOS Qt reports the Command key as ControlModifier, which is why the rows using this are
// named "Command".
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto noModifier = Qt::NoModifier;

// Cleaning and removing confirm with Command-Delete, where Key_Backspace is the Mac's Delete key;
// reinstating confirms with Command-Return. The 0, 0 rows matter as much: they keep one screen's
// shortcut, or a plain Return, from confirming another. Key_Enter is the keypad's key and a
// separate code from Key_Return, so it has a row of its own.
INSTANTIATE_TEST_SUITE_P(
    Confirm, KeyboardCases,
    ::testing::Values(KeyCase{"CleanOneEscape", cleanOne, Qt::Key_Escape, noModifier, 1, 0},
                      KeyCase{"CleanOneCommandDelete", cleanOne, Qt::Key_Backspace, ctrl, 0, 1},
                      KeyCase{"CleanOneReturn", cleanOne, Qt::Key_Return, noModifier, 0, 0},
                      KeyCase{"CleanOneCommandReturn", cleanOne, Qt::Key_Return, ctrl, 0, 0},
                      KeyCase{"CleanInactiveCommandDelete", cleanInactive, Qt::Key_Backspace, ctrl, 0, 1},
                      KeyCase{"CleanInactiveReturn", cleanInactive, Qt::Key_Return, noModifier, 0, 0},
                      KeyCase{"RemoveEscape", remove, Qt::Key_Escape, noModifier, 1, 0},
                      KeyCase{"RemoveCommandDelete", remove, Qt::Key_Backspace, ctrl, 0, 1},
                      KeyCase{"RemoveCommandReturn", remove, Qt::Key_Return, ctrl, 0, 0},
                      KeyCase{"RemoveReturn", remove, Qt::Key_Return, noModifier, 0, 0},
                      KeyCase{"ReinstateCommandReturn", reinstate, Qt::Key_Return, ctrl, 0, 1},
                      KeyCase{"ReinstateCommandEnter", reinstate, Qt::Key_Enter, ctrl, 0, 1},
                      KeyCase{"ReinstateCommandDelete", reinstate, Qt::Key_Backspace, ctrl, 0, 0},
                      KeyCase{"ReinstateReturn", reinstate, Qt::Key_Return, noModifier, 0, 0},
                      KeyCase{"ReinstateEscape", reinstate, Qt::Key_Escape, noModifier, 1, 0},
                      KeyCase{"ServiceEscape", service, Qt::Key_Escape, noModifier, 1, 0},
                      KeyCase{"ServiceReturn", service, Qt::Key_Return, noModifier, 0, 0},
                      KeyCase{"ServiceCommandDelete", service, Qt::Key_Backspace, ctrl, 0, 0},
                      KeyCase{"QuitEscape", quit, Qt::Key_Escape, noModifier, 1, 0},
                      KeyCase{"QuitReturn", quit, Qt::Key_Return, noModifier, 0, 0},
                      KeyCase{"QuitCommandReturn", quit, Qt::Key_Return, ctrl, 0, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ConfirmScreensTest, CommandDeleteDoesNothingWhileConfirmIsDisabledAndNoButtonIsADefault)
{
    RunnerSetup setup{"idle-1"};
    setup.disk.checkoutsBytes = 200'000'000;
    // The true marks an action as running, which disables the confirm button although there is
    // cache to clean.
    CleanOneRunnerConfirmView view(machine.addPublished(setup), true, std::nullopt, cancel, [this](auto) { ++confirms; });
    testing::showActive(view);
    testing::pressKey(&view, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(confirms, 0);
    // A QPushButton that is default or auto-default can be pressed by Return, so both properties
    // must be off on each button of the screen.
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    // Return on the focused Cancel button does not press it either.
    view.cancelButton()->setFocus();
    // Sends Return to the button itself, the case that autoDefault would turn into a click.
    testing::pressKey(view.cancelButton(), Qt::Key_Return);
    EXPECT_EQ(cancels, 0);
}

} // namespace
} // namespace corvane
