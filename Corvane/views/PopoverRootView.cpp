/*
 * Shows one screen of the popover at a time and swaps it when the view model reports another. A
 * swap goes through showCurrentScreen, which retires the old widget, has buildScreen and its
 * helpers make the next one and refits the height. Changes that leave the screen in place go
 * through the forward functions instead, which push new values into the shown widget if it is of
 * the matching kind. The callbacks handed to the screens run the other way: they set the view
 * model's screen, start one of its coroutines or call the application's actions.
 */
#include "views/PopoverRootView.h"

#include "model/PopoverViewModel.h"
#include "state/CleanupSectionTexts.h"
#include "views/AllRunnersListView.h"
#include "views/WelcomeView.h"
#include "views/popover/MainPopoverView.h"
#include "views/screens/CleanInactiveConfirmView.h"
#include "views/screens/CleanOneRunnerConfirmView.h"
#include "views/screens/QuitConfirmView.h"
#include "views/screens/ReinstateConfirmView.h"
#include "views/screens/RemoveConfirmView.h"
#include "views/screens/ServiceActionConfirmView.h"
#include "views/tooltip/RunnerTooltipOverlay.h"
#include "views/tooltip/RunnerTooltipState.h"

#include <QEvent>
#include <QVBoxLayout>

namespace corvane {
namespace {

using Screen = PopoverViewModel::Screen;

// Starts a coordinator operation without waiting for it: it runs to its end on its own and reports
// through the coordinator's observed properties.
void fireAndForget(QCoro::Task<> task)
{
    // A QCoro coroutine is already running when its task is returned, and destroying the task does
    // not cancel it, so `started` may go out of scope here while the operation carries on.
    [[maybe_unused]] QCoro::Task<> started = std::move(task);
}

} // namespace

PopoverRootView::PopoverRootView(PopoverViewModel& viewModel, WelcomeSettings& settings, PopoverActions actions,
                                 bool isUITest, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), settings_(settings), actions_(std::move(actions)), isUITest_(isUITest),
      tooltipState_(new RunnerTooltipState(this)),
      overlay_(nullptr), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("popover.root"));
    setFixedWidth(popoverWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    layout_->setContentsMargins(12, 12, 12, 12);
    layout_->setSpacing(12);
    RunnerTooltipState::install(this, tooltipState_);
    // Created before the first screen because showCurrentScreen raises it. It is a plain child
    // outside the layout, so it adds nothing to the height.
    overlay_ = new RunnerTooltipOverlay(tooltipState_, this);

    connect(&viewModel, &PopoverViewModel::screenChanged, this, &PopoverRootView::showCurrentScreen);
    connect(&viewModel, &PopoverViewModel::actionInProgressChanged, this, &PopoverRootView::forwardRunning);
    connect(&viewModel, &PopoverViewModel::cleanProgressTextChanged, this, &PopoverRootView::forwardRunning);
    connect(&viewModel, &PopoverViewModel::runnersChanged, this, &PopoverRootView::forwardRunnerCount);
    connect(&viewModel, &PopoverViewModel::runnersChanged, this, &PopoverRootView::forwardRemovalRunner);
    connect(&viewModel, &PopoverViewModel::reinstateLabelsTextChanged, this, &PopoverRootView::forwardLabelsText);
    // The signals report changes only, so the first screen has to be built by hand.
    showCurrentScreen();
}

PopoverRootView::~PopoverRootView()
{
    // The screens go first: their tooltip elements withdraw from a state that still exists.
    delete current_;
}

// True while the welcome screen still stands in front of the main popover. The flag is read on
// each call, so the answer changes as soon as completeWelcome has stored it.
bool PopoverRootView::welcomeGateIsClosed() const { return !settings_.hasCompletedWelcome() && !isUITest_; }

bool PopoverRootView::showsWelcome() const { return qobject_cast<WelcomeView*>(current_) != nullptr; }

void PopoverRootView::showCurrentScreen()
{
    const Screen& screen = viewModel_.screen();
    const bool welcome = screen.is<Screen::Popover>() && welcomeGateIsClosed();
    // The welcome test matters when the screen value stays the same: after completeWelcome both
    // values are still Popover, but `welcome` is false while showsWelcome() is true, so the swap
    // goes ahead.
    if (current_ && shownScreen_ == screen && welcome == showsWelcome())
        return;
    if (current_) {
        // Later: the change may come from a click inside the old screen, still on the stack.
        layout_->removeWidget(current_);
        // Deletion waits for the event loop, so the old screen is hidden now to keep it from
        // showing beside the new one.
        current_->hide();
        current_->deleteLater();
    }
    shownScreen_ = screen;
    current_ = buildScreen();
    // The builders create screens without a parent; adding one to the layout makes this widget its
    // owner.
    layout_->addWidget(current_);
    current_->show();
    // A newly added child lies above its older siblings, so the overlay has to be raised again
    // after each swap.
    overlay_->raise();
    if (qobject_cast<ConfirmationScreen*>(current_))
        current_->setFocus(Qt::OtherFocusReason);
    fitHeight();
}

QWidget* PopoverRootView::buildScreen()
{
    const Screen& screen = viewModel_.screen();
    if (screen.is<Screen::Popover>())
        return welcomeGateIsClosed() ? buildWelcome() : new MainPopoverView(viewModel_, actions_);
    if (screen.is<Screen::AllRunners>())
        return new AllRunnersListView(viewModel_);
    // Whatever is neither the main popover nor the list counts as a confirmation.
    return buildConfirmation(screen);
}

QWidget* PopoverRootView::buildWelcome()
{
    return new WelcomeView(static_cast<int>(viewModel_.runners().size()), actions_.setOpenAtLogin,
                           [this] { completeWelcome(); }, QString::fromStdString(viewModel_.platformTexts().thisMachine));
}

// Storing the flag emits no screenChanged, so the swap is asked for directly, and only after the
// flag is set; in the other order the welcome screen would stay.
void PopoverRootView::completeWelcome()
{
    settings_.setHasCompletedWelcome(true);
    showCurrentScreen();
}

QWidget* PopoverRootView::buildConfirmation(const Screen& screen)
{
    if (screen.is<Screen::CleanOneRunnerConfirm>() || screen.is<Screen::CleanInactiveConfirm>())
        return buildCleanScreen(screen);
    return buildActionScreen(screen);
}

QWidget* PopoverRootView::buildCleanScreen(const Screen& screen)
{
    PopoverViewModel& vm = viewModel_;
    // `one` points into the view model's current screen, which the next setScreen replaces. The
    // callback therefore captures its own copy of the runner.
    if (auto* one = std::get_if<Screen::CleanOneRunnerConfirm>(&screen.value)) {
        return new CleanOneRunnerConfirmView(
            one->runner, vm.actionInProgress(), vm.cleanProgressText(), [&vm] { vm.setScreen(Screen::allRunners()); },
            [&vm, runner = one->runner](std::set<CleanupSection> sections) { fireAndForget(vm.clean({runner}, sections)); },
            vm.platformTexts());
    }
    // Cancelling returns to the main popover here, but to the all-runners list from the
    // single-runner screen above.
    return new CleanInactiveConfirmView(
        vm.cleanableInactiveRunners(), vm.actionInProgress(), vm.cleanProgressText(),
        [&vm] { vm.setScreen(Screen::popover()); },
        [&vm](std::vector<RunnerSnapshot> runners, bool includeOldLogs) {
            fireAndForget(vm.cleanInactive(std::move(runners), includeOldLogs));
        },
        vm.platformTexts());
}

QWidget* PopoverRootView::buildActionScreen(const Screen& screen)
{
    PopoverViewModel& vm = viewModel_;
    auto back = [&vm] { vm.setScreen(Screen::popover()); };
    if (auto* service = std::get_if<Screen::ServiceActionConfirm>(&screen.value)) {
        return new ServiceActionConfirmView(
            service->runner, service->action, vm.actionInProgress(), [&vm] { vm.setScreen(Screen::allRunners()); },
            [&vm, runner = service->runner, action = service->action] { fireAndForget(vm.performServiceAction(runner, action)); });
    }
    if (auto* remove = std::get_if<Screen::RemoveConfirm>(&screen.value)) {
        // The snapshot is looked up twice: now for display, and again on confirmation, so the
        // removal starts from the state published at that moment and not from the one captured
        // when the screen opened.
        return new RemoveConfirmView(currentSnapshot(remove->runner), vm.actionInProgress(), back,
                                     [this, &vm, runner = remove->runner] { fireAndForget(vm.remove(currentSnapshot(runner))); },
                                     vm.platformTexts());
    }
    if (auto* reinstate = std::get_if<Screen::ReinstateConfirm>(&screen.value)) {
        // Edited text is stored in the view model, whose change signal brings it back through
        // forwardLabelsText.
        return new ReinstateConfirmView(
            reinstate->runner, vm.reinstateLabelsText(), vm.actionInProgress(),
            [&vm](std::string text) { vm.setReinstateLabelsText(text); }, back,
            [&vm, runner = reinstate->runner] { fireAndForget(vm.reinstate(runner)); }, vm.platformTexts());
    }
    // The fallback for every remaining screen value: a new kind of confirmation needs its own
    // branch above, or it would appear as the quit screen.
    return new QuitConfirmView(vm.actionInProgress(), back, [this] {
        if (actions_.onQuit)
            actions_.onQuit();
    });
}

// Serves both the in-progress and the progress-text signal, so it passes on both values whichever
// one changed. On a screen that is not a confirmation it does nothing.
void PopoverRootView::forwardRunning()
{
    if (auto* confirmation = qobject_cast<ConfirmationScreen*>(current_)) {
        confirmation->setRunning(viewModel_.actionInProgress());
        confirmation->setProgressText(viewModel_.cleanProgressText());
    }
}

void PopoverRootView::forwardRunnerCount()
{
    if (auto* welcome = qobject_cast<WelcomeView*>(current_))
        welcome->setRunnerCount(static_cast<int>(viewModel_.runners().size()));
}

RunnerSnapshot PopoverRootView::currentSnapshot(const RunnerSnapshot& opened) const
{
    for (const RunnerSnapshot& runner : viewModel_.runners())
        if (runner.id == opened.id)
            return runner;
    return opened;
}

void PopoverRootView::forwardRemovalRunner()
{
    // The view's own runner serves as the fallback, so once the runner is gone from the published
    // list the view keeps the last snapshot it showed.
    if (auto* remove = qobject_cast<RemoveConfirmView*>(current_))
        remove->setRunner(currentSnapshot(remove->runner()));
}

void PopoverRootView::forwardLabelsText()
{
    if (auto* reinstate = qobject_cast<ReinstateConfirmView*>(current_))
        reinstate->setLabelsText(viewModel_.reinstateLabelsText());
}

bool PopoverRootView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Posted when the size needs of the content change, for example when a text grows, so the
    // height follows without a change of screen.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    if (event->type() == QEvent::PaletteChange)
        if (auto* main = qobject_cast<MainPopoverView*>(current_))
            main->requestRender();
    return handled;
}

void PopoverRootView::fitHeight()
{
    // Brings the layout up to date first, so the height is worked out for the present content.
    layout_->activate();
    // Wrapped text makes the height depend on the width. The full 380 is passed, margins included,
    // which leaves 380 - 12 - 12 = 356 for the screen.
    const int height = layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(popoverWidth)
                                                    : layout_->totalSizeHint().height();
    if (height > 0 && height != this->height())
        setFixedHeight(height);
}

} // namespace corvane
