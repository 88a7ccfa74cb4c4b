/*
 * Builds the list of runners and keeps it in step with the view model. A change of runners or of
 * the clock goes to the scheduler, whose callback is render(); that works out the status texts,
 * stops when nothing shown has changed, and otherwise throws the rows away and builds new ones
 * through row(), nameBlock() and addControls(). Data flows one way: clicks change no runner here
 * but set a screen on the view model. Because rows are short-lived, the handlers keep their own
 * copy of the runner.
 */
#include "views/AllRunnersListView.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerOffers.h"
#include "state/RunnerStatusText.h"
#include "views/RenderScheduling.h"
#include "views/tooltip/DiskAgeTooltip.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {
namespace {

using ui::Button;
using ui::TextView;
using ui::Tone;
using Screen = PopoverViewModel::Screen;
using ServiceAction = PopoverViewModel::ServiceAction;

// The text depends on the clock and the threshold as well as on the runner, so it can change while
// the runner stays the same.
QString statusText(const RunnerSnapshot& runner, Date now, double stuckThresholdHours)
{
    return QString::fromStdString(RunnerStatusText::allRunnersStatus(runner, now, stuckThresholdHours));
}

// idleCircle leaves the switch for the return at the end, so a swatch comes back on every path. It
// has no parent yet; the layout it is added to takes it over.
ui::Swatch* markView(AllRunnersListView::StatusMark mark)
{
    using Mark = AllRunnersListView::StatusMark;
    using Shape = ui::Swatch::Shape;
    switch (mark) {
    case Mark::droppedSquare:
        return new ui::Swatch(Shape::roundedSquare, Tone::orange, 100, 8);
    case Mark::byHandRing:
        return new ui::Swatch(Shape::ring, Tone::green, 100, 8);
    case Mark::crashLoopingCircle:
        return new ui::Swatch(Shape::circle, Tone::orange, 100, 8);
    case Mark::busyCircle:
        return new ui::Swatch(Shape::circle, Tone::blue, 100, 8);
    case Mark::offlineCircle:
        return new ui::Swatch(Shape::circle, Tone::grey, 100, 8);
    case Mark::idleCircle:
        break;
    }
    return new ui::Swatch(Shape::circle, Tone::green, 100, 8);
}

} // namespace

AllRunnersListView::AllRunnersListView(PopoverViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), scheduler_(new ui::RenderScheduler([this] { render(); }, this))
{
    setObjectName(QStringLiteral("allRunners"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(header());
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(0, 0, 0, 0), 0);
    card->setObjectName(QStringLiteral("allRunners.list"));
    rows_ = card->stack();
    stack->addWidget(card);
    connect(&viewModel, &PopoverViewModel::runnersChanged, scheduler_, &ui::RenderScheduler::request);
    connect(&viewModel, &PopoverViewModel::nowChanged, scheduler_, &ui::RenderScheduler::request);
    // Called directly so the list is filled when the constructor returns. title_ and rows_ must be
    // set by now, since render() writes to both.
    render();
}

// The first matching test wins, so the order ranks the states: a busy runner that is also crash
// looping gets the crash-looping circle, and one no longer registered gets the dropped square
// whatever else holds.
AllRunnersListView::StatusMark AllRunnersListView::statusMark(const RunnerSnapshot& runner)
{
    if (runner.isRegisteredOnGitHub == false)
        return StatusMark::droppedSquare;
    if (runner.startedByHand)
        return StatusMark::byHandRing;
    if (runner.crashLooping)
        return StatusMark::crashLoopingCircle;
    if (runner.localState.isBusy())
        return StatusMark::busyCircle;
    return runner.localState.isOffline() ? StatusMark::offlineCircle : StatusMark::idleCircle;
}

// Looks at the runner alone. Being stuck also depends on the clock and the threshold, so
// nameBlock() tests that separately and colours the text the same orange.
bool AllRunnersListView::isWarning(const RunnerSnapshot& runner)
{
    return runner.isRegisteredOnGitHub == false || runner.crashLooping || runner.issue.has_value();
}

QWidget* AllRunnersListView::header()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* back = new Button(QStringLiteral("Back"), Button::Kind::bordered, Button::Size::regular);
    back->setObjectName(QStringLiteral("allRunners.backButton"));
    connect(back, &QPushButton::clicked, this, [this] { viewModel_.setScreen(Screen::popover()); });
    layout->addWidget(back);
    title_ = new TextView({}, ui::textFont(17, QFont::Bold), Tone::primary);
    title_->setObjectName(QStringLiteral("allRunners.title"));
    layout->addWidget(title_);
    layout->addStretch(1);
    return row;
}

void AllRunnersListView::render()
{
    const auto& runners = viewModel_.runners();
    std::vector<QString> statusTexts;
    // The texts line up with the runners by index, which the row loop below relies on.
    for (const RunnerSnapshot& runner : runners)
        statusTexts.push_back(statusText(runner, viewModel_.now(), viewModel_.stuckThresholdHours()));
    // Comparing the texts as well catches changes made by the clock alone. A tick that leaves both
    // runners and texts equal ends here, and the existing rows are kept.
    if (!rendered_.changesTo({runners, statusTexts}))
        return;
    title_->setText(QString::fromStdString(RunnerStatusText::allRunnersTitle(runners.size())));
    // takeAt() gives up only the layout item; the widget still belongs to its parent, so the two
    // are deleted separately. Rows and dividers go the same way, until takeAt(0) returns null.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Dividers go between rows only: three runners give row, divider, row, divider, row.
    for (std::size_t index = 0; index < runners.size(); ++index) {
        if (index > 0)
            rows_->addWidget(new ui::Divider);
        rows_->addWidget(row(runners[index], statusTexts[index]));
    }
    // With no runners the whole card is hidden rather than left as an empty frame.
    rows_->parentWidget()->setVisible(!runners.empty());
    // Shown at once, so the tooltip elements of the new rows replace the old ones in this turn.
    for (int index = 0; index < rows_->count(); ++index)
        if (QWidget* row = rows_->itemAt(index)->widget())
            row->setVisible(true);
}

QWidget* AllRunnersListView::row(const RunnerSnapshot& runner, const QString& status)
{
    const QString id = QString::fromStdString(runner.id);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("allRunners.row.") + id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(10);
    ui::Swatch* mark = markView(statusMark(runner));
    mark->setObjectName(QStringLiteral("allRunners.mark.") + id);
    // The mark shows only a shape and a colour, so it carries the status text as its accessible
    // name.
    mark->setAccessibleName(status);
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    layout->addWidget(nameBlock(runner, status), 1);
    layout->addWidget(new ui::GlyphView(QStringLiteral("chevron.right"), Tone::tertiary, 11), 0, Qt::AlignVCenter);
    return row;
}

// The name beside the controls, the status beside the folder size under them: the name and the
// status take the width the controls leave, and the status wraps rather than being cut.
QWidget* AllRunnersListView::nameBlock(const RunnerSnapshot& runner, const QString& status)
{
    const QString id = QString::fromStdString(runner.id);
    auto* block = new QWidget;
    auto* lines = new QGridLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setHorizontalSpacing(8);
    lines->setVerticalSpacing(2);
    lines->setColumnStretch(0, 1);
    lines->addWidget(ui::runnerName(runner, 14, QStringLiteral("all."), true), 0, 0);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    addControls(controls, runner);
    lines->addLayout(controls, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    // A runner can be stuck without being a warning, so either one turns the text orange.
    const bool stuck = runner.isStuck(viewModel_.now(), viewModel_.stuckThresholdHours());
    auto* statusView = new TextView(status, ui::textFont(12), isWarning(runner) || stuck ? Tone::orange : Tone::secondary,
                                    TextView::Layout::wrapped);
    statusView->setObjectName(QStringLiteral("allRunners.status.") + id);
    lines->addWidget(statusView, 1, 0);
    // Without a known disk usage the cell under the controls stays empty.
    if (runner.diskUsage) {
        auto* size = new TextView(QString::fromStdString(RunnerFormatting::formatSize(runner.diskUsage->totalBytes())),
                                  ui::textFont(13), Tone::secondary);
        size->setObjectName(QStringLiteral("allRunners.size.") + id);
        attachRunnerTooltip(size, diskAgeTooltip(runner, viewModel_, QString()), QStringLiteral("size.") + id, true);
        lines->addWidget(size, 1, 1, Qt::AlignRight | Qt::AlignTop);
    }
    return block;
}

// Adds from none to three buttons, depending on what RunnerOffers says of this runner. The
// handlers capture the runner by value, because the reference need not outlive this call while a
// click can come much later.
void AllRunnersListView::addControls(QLayout* layout, const RunnerSnapshot& runner)
{
    const QString id = QString::fromStdString(runner.id);
    if (RunnerOffers::offersStart(runner)) {
        auto* start = new Button(QStringLiteral("Start"), Button::Kind::bordered, Button::Size::small);
        start->setObjectName(QStringLiteral("allRunners.start.") + id);
        connect(start, &QPushButton::clicked, this,
                [this, runner] { viewModel_.setScreen(Screen::serviceActionConfirm(runner, ServiceAction::start)); });
        layout->addWidget(start);
    }
    if (RunnerOffers::offersClean(runner)) {
        auto* clean = new Button(QStringLiteral("Clean"), Button::Kind::bordered, Button::Size::small);
        clean->setObjectName(QStringLiteral("allRunners.clean.") + id);
        connect(clean, &QPushButton::clicked, this, [this, runner] { viewModel_.setScreen(Screen::cleanOneRunnerConfirm(runner)); });
        layout->addWidget(clean);
    }
    if (!RunnerOffers::offersStopOrRestart(runner))
        return;
    auto* actions = new Button(QStringLiteral("Actions"), Button::Kind::plain, Button::Size::small);
    actions->setTextStyle(ui::textFont(12), Tone::primary);
    actions->setShowsMenuIndicator(true);
    actions->setObjectName(QStringLiteral("allRunners.actions.") + id);
    // The button is the sender of the signal, so the captured pointer is valid when the handler
    // starts.
    connect(actions, &QPushButton::clicked, this, [this, runner, actions] { openActionsMenu(runner, actions); });
    layout->addWidget(actions);
}

void AllRunnersListView::openActionsMenu(const RunnerSnapshot& runner, QWidget* button)
{
    // The menu belongs to the list, not to the row, so a refresh that rebuilds the rows while it is
    // open does not take it away.
    delete menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("allRunners.actionsMenu"));
    for (ServiceAction action : {ServiceAction::restart, ServiceAction::stop}) {
        menu_->addAction(QString::fromStdString(coordinator::actionWord(action)), this,
                         [this, runner, action] { viewModel_.setScreen(Screen::serviceActionConfirm(runner, action)); });
    }
    // popup() returns at once, unlike exec(), so the choice arrives later through the handlers
    // above, which hold their own copy of the runner. The point is the button's lower left corner
    // in screen coordinates.
    menu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace corvane
