// The small blocks of the main popover: result banner, GitHub banner, dropped runners, empty state
// and footer.
#include "views/popover/PopoverSections.h"

#include "common/DisplayText.h"
#include "model/PopoverViewModel.h"
#include "state/RunnerStatusText.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace corvane::PopoverSections {
namespace {

using ui::Button;
using ui::TextView;
using ui::Tone;
using Screen = PopoverViewModel::Screen;

// The layout comes back without a parent, so the caller must set it on a widget or add it to
// another layout to give it an owner.
QHBoxLayout* rowLayout(int spacing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// The orange count badge of the dropped-runners header.
class CountBadge : public QWidget {
public:
    // The count is painted, not held in a text widget, so the accessible name is what spells it
    // out: 1 gives "1 runner not registered", 3 gives "3 runners not registered".
    explicit CountBadge(std::size_t count) : count_(count)
    {
        setFixedSize(24, 24);
        setObjectName(QStringLiteral("popover.unregisteredCount"));
        setAccessibleName(QStringLiteral("%1 runner%2 not registered").arg(count).arg(plural(count)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(Tone::orange, palette()));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(ui::textFont(13, QFont::Bold));
        // The circle was drawn with no pen to avoid an outline; text is drawn with the pen, so one
        // must be set again or the number would not appear.
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(count_));
    }

private:
    std::size_t count_;
};

// Builds one dropped runner's name line, explanation and two buttons. The click handlers hold
// copies of the snapshot, because the list it comes from is a local of droppedRunnersSection and
// is gone by the time the user clicks. With the view model as context object, the connections end
// if it is destroyed first.
QWidget* droppedRunnerRow(PopoverViewModel& viewModel, const RunnerSnapshot& runner)
{
    const QString id = QString::fromStdString(runner.id);
    // The space belongs to the optional part, so the sentence reads well both ways: with the text
    // "5 min ago" it starts "GitHub dropped it 5 min ago.", and without one "GitHub dropped it."
    const QString ago = runner.droppedAgoText ? QStringLiteral(" ") + QString::fromStdString(*runner.droppedAgoText) : QString();
    auto* sentence = new TextView(QStringLiteral("GitHub dropped it%1. Jobs for it wait in the queue until it is back.").arg(ago),
                                  ui::textFont(12), Tone::secondary, TextView::Layout::wrapped);
    sentence->setObjectName(QStringLiteral("popover.droppedText.") + id);
    // The stack below is made of widgets, so the two buttons need a widget of their own to carry
    // their row layout.
    auto* buttons = new QWidget;
    auto* buttonRow = rowLayout(8);
    buttons->setLayout(buttonRow);
    auto* reinstate = new Button(QStringLiteral("Reinstate"), Button::Kind::prominent, Button::Size::regular, Tone::blue);
    reinstate->setObjectName(QStringLiteral("popover.reinstate.") + id);
    QObject::connect(reinstate, &QPushButton::clicked, &viewModel, [&viewModel, runner] { viewModel.beginReinstate(runner); });
    auto* remove = new Button(QStringLiteral("Remove"), Button::Kind::bordered, Button::Size::regular, Tone::red);
    remove->setObjectName(QStringLiteral("popover.remove.") + id);
    // This click removes nothing; it switches to the confirmation screen for this runner.
    QObject::connect(remove, &QPushButton::clicked, &viewModel,
                     [&viewModel, runner] { viewModel.setScreen(Screen::removeConfirm(runner)); });
    for (Button* button : {reinstate, remove}) {
        button->setFullWidth(true);
        // Equal stretch factors share the row evenly between the two buttons, whatever the length
        // of their labels.
        buttonRow->addWidget(button, 1);
    }
    return ui::lineStack({ui::runnerName(runner, 14, QStringLiteral("unregistered."), true), sentence, buttons}, 6);
}

// Runs the banner's main button. The setup command is read at the moment of the click, not when
// the banner was built, so the press follows the current state: without a command it checks GitHub
// again, with one it copies the command and opens the terminal.
void pressGitHubAction(PopoverViewModel& viewModel, const PopoverActions& actions)
{
    const std::optional<std::string> command = viewModel.gitHubSetupCommand();
    if (!command) {
        // The outcome of the check is not looked at here; the variable merely holds the returned
        // task until the return.
        [[maybe_unused]] auto task = viewModel.recheckGitHub();
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(*command));
    // The command is already on the clipboard when the terminal opens, so the user can paste at
    // once. The callback may be unset, in which case the copy and the message still happen.
    if (actions.openTerminal)
        actions.openTerminal();
    // The message tells the user to click "Check again", the button gitHubBanner adds under the
    // same condition, a setup command being present.
    viewModel.showResult(copiedMessage(*command).toStdString(), false);
}

// A command the user runs by hand, with a button that copies it.
QHBoxLayout* commandToCopy(const std::string& command)
{
    auto* row = rowLayout(8);
    auto* text = new TextView(QString::fromStdString(command), ui::monospacedFont(11), Tone::primary, TextView::Layout::wrapped);
    text->setObjectName(QStringLiteral("popover.resultCommand"));
    row->addWidget(text, 1);
    auto* copy = new Button(QStringLiteral("Copy"), Button::Kind::bordered, Button::Size::small, Tone::blue);
    copy->setObjectName(QStringLiteral("popover.resultCommandCopy"));
    // The handler needs nothing but its own copy of the command, so the button itself is the
    // context object and the connection ends with it.
    QObject::connect(copy, &QPushButton::clicked, copy, [command] {
        QGuiApplication::clipboard()->setText(QString::fromStdString(command));
    });
    // Top alignment keeps the button beside the first line when a long command wraps onto several.
    row->addWidget(copy, 0, Qt::AlignTop);
    return row;
}

} // namespace

// Callers put the result straight after the noun, so it suits only nouns that take a plain "s",
// such as "runner".
QString plural(std::size_t count) { return count == 1 ? QString() : QStringLiteral("s"); }

// There is a single substitution, so a percent sign followed by a digit inside the command is left
// as it is.
QString copiedMessage(const std::string& command)
{
    return QStringLiteral("Copied '%1'. Paste in Terminal, then click Check again.").arg(QString::fromStdString(command));
}

// Call this only while the view model has a result banner, since the value is dereferenced without
// a test. One flag, isError, picks the card's look, the glyph and its colour, so these three must
// change together.
QWidget* resultBanner(PopoverViewModel& viewModel)
{
    const PopoverViewModel::ResultBanner banner = *viewModel.resultBanner();
    auto* card = new ui::Card(ui::CardLook::banner(banner.isError), QMargins(14, 8, 14, 8), 0);
    card->setObjectName(QStringLiteral("popover.resultBanner"));
    auto* row = rowLayout(8);
    row->addWidget(new ui::GlyphView(banner.isError ? QStringLiteral("exclamationmark.triangle.fill")
                                                    : QStringLiteral("checkmark.circle.fill"),
                                     banner.isError ? Tone::red : Tone::green, 14),
                   0, Qt::AlignTop);
    // Wrapped, but a name in it never breaks it.
    auto* message = new TextView(QString::fromStdString(DisplayText::oneLine(banner.message)), ui::textFont(12),
                                 Tone::primary, TextView::Layout::wrapped);
    message->setObjectName(QStringLiteral("popover.resultMessage"));
    row->addWidget(message, 1);
    auto* close = new Button({}, Button::Kind::plain, Button::Size::small, Tone::secondary);
    close->setGlyph(QStringLiteral("xmark"), 10);
    close->setObjectName(QStringLiteral("popover.resultBannerClose"));
    // The button has a glyph and no text, so without this name assistive tools would have no
    // wording for it.
    close->setAccessibleName(QStringLiteral("Close"));
    // Closing clears the banner in the view model and leaves this widget alone; the block goes
    // when the main popover renders from the new state.
    QObject::connect(close, &QPushButton::clicked, &viewModel, [&viewModel] { viewModel.clearResultBanner(); });
    row->addWidget(close, 0, Qt::AlignTop);
    card->stack()->addLayout(row);
    // Results without a command get the message row alone.
    if (!banner.command.empty())
        card->stack()->addLayout(commandToCopy(banner.command));
    return card;
}

// Call this only while the view model has a GitHub banner title, which is dereferenced without a
// test. The action row below is optional.
QWidget* gitHubBanner(PopoverViewModel& viewModel, const PopoverActions& actions)
{
    auto* card = new ui::Card(ui::CardLook::banner(), QMargins(14, 8, 14, 8), 6);
    card->setObjectName(QStringLiteral("popover.gitHubBanner"));
    auto* title = rowLayout(8);
    title->addWidget(new ui::GlyphView(QStringLiteral("exclamationmark.triangle.fill"), Tone::orange, 13), 0, Qt::AlignVCenter);
    auto* text = new TextView(QString::fromStdString(*viewModel.gitHubBannerTitle()), ui::textFont(12, QFont::Medium),
                              Tone::primary, TextView::Layout::wrapped);
    text->setObjectName(QStringLiteral("popover.gitHubBannerTitle"));
    title->addWidget(text, 1);
    card->stack()->addLayout(title);
    const std::optional<std::string> actionTitle = viewModel.gitHubBannerActionTitle();
    // Without an action title the banner is information only, and the card is complete with its
    // title row.
    if (!actionTitle)
        return card;
    auto* buttons = rowLayout(8);
    auto* action = new Button(QString::fromStdString(*actionTitle), Button::Kind::prominent, Button::Size::small, Tone::accent);
    action->setObjectName(QStringLiteral("popover.gitHubBannerAction"));
    // The callbacks are captured by value, because the reference passed in need not live as long
    // as the button. The view model is captured by reference and doubles as the context object.
    QObject::connect(action, &QPushButton::clicked, &viewModel, [&viewModel, actions] { pressGitHubAction(viewModel, actions); });
    buttons->addWidget(action);
    // With a setup command the main button copies it and does not check GitHub, so a separate
    // button is needed for that. Without a command the main button is itself the check, and a
    // second one would do the same thing.
    if (viewModel.gitHubSetupCommand()) {
        auto* again = new Button(QStringLiteral("Check again"), Button::Kind::bordered, Button::Size::small);
        again->setObjectName(QStringLiteral("popover.checkAgain"));
        QObject::connect(again, &QPushButton::clicked, &viewModel, [&viewModel] {
            [[maybe_unused]] auto task = viewModel.recheckGitHub();
        });
        buttons->addWidget(again);
    }
    // The stretch takes the spare width, so the buttons stay together at the left edge.
    buttons->addStretch(1);
    card->stack()->addLayout(buttons);
    return card;
}

// Reads the list once, so the badge, the title's plural and the rows agree with each other. It
// does not test for an empty list, which would give a header with a badge of 0 and no rows.
QWidget* droppedRunnersSection(PopoverViewModel& viewModel)
{
    const PopoverViewModel::RunnerList dropped = viewModel.unregisteredRunners();
    auto* card = new ui::Card(ui::CardLook::tinted(Tone::orange), QMargins(14, 14, 14, 14), 10);
    card->setObjectName(QStringLiteral("popover.unregistered"));
    auto* header = rowLayout(8);
    header->addWidget(new CountBadge(dropped.size()));
    // The title starts in lower case without a number because it carries on from the badge: a
    // badge of 3 is followed by "runners not registered on GitHub".
    auto* title = new TextView(QStringLiteral("runner%1 not registered on GitHub").arg(plural(dropped.size())),
                               ui::textFont(15, QFont::Bold), Tone::primary, TextView::Layout::truncateTail);
    title->setObjectName(QStringLiteral("popover.unregisteredTitle"));
    header->addWidget(title, 1);
    card->stack()->addLayout(header);
    for (std::size_t index = 0; index < dropped.size(); ++index) {
        // Dividers go between rows, not before the first, so three runners get two dividers.
        if (index > 0)
            card->stack()->addWidget(new ui::Divider);
        card->stack()->addWidget(droppedRunnerRow(viewModel, dropped[index]));
    }
    return card;
}

// This card stands in for the other blocks, footer included, so it has its own Quit button;
// without it the popover would offer no way to quit while there are no runners.
QWidget* emptyState(PopoverViewModel& viewModel, const PopoverActions& actions)
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(14, 14, 14, 14), 10);
    card->setObjectName(QStringLiteral("popover.emptyState"));
    QVBoxLayout* stack = card->stack();
    stack->setAlignment(Qt::AlignHCenter);
    stack->addWidget(new ui::GlyphView(QStringLiteral("MenuBarIcon"), Tone::secondary, 28), 0, Qt::AlignHCenter);
    stack->addWidget(new TextView(QStringLiteral("No runners found"), ui::textFont(15, QFont::Bold), Tone::primary), 0,
                     Qt::AlignHCenter);
    auto* explanation = new TextView(
        QStringLiteral("Add a configured GitHub Actions runner folder to watch its state and disk cache."),
        ui::textFont(12), Tone::secondary, TextView::Layout::wrapped);
    explanation->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Added without a layout alignment, unlike its neighbours, so that it gets the full width to
    // wrap in; the text is centred inside the view.
    stack->addWidget(explanation);
    auto* add = new Button(QStringLiteral("Add a runner folder"), Button::Kind::prominent, Button::Size::regular, Tone::accent);
    add->setObjectName(QStringLiteral("popover.addRunnerFolder"));
    QObject::connect(add, &QPushButton::clicked, &viewModel, [actions] {
        // The callback may be unset, and then the click does nothing.
        if (actions.onAddRunnerFolder)
            actions.onAddRunnerFolder();
    });
    stack->addWidget(add, 0, Qt::AlignHCenter);
    auto* quit = new Button(QStringLiteral("Quit"), Button::Kind::plain, Button::Size::small, Tone::secondary);
    quit->setTextStyle(ui::textFont(12), Tone::secondary);
    quit->setObjectName(QStringLiteral("popover.emptyQuitButton"));
    QObject::connect(quit, &QPushButton::clicked, &viewModel, [&viewModel] { viewModel.setScreen(Screen::quitConfirm()); });
    stack->addWidget(quit, 0, Qt::AlignHCenter);
    return card;
}

// Lays out the runner count button, the GitHub text and the Quit button in one line. Both buttons
// switch screens through the view model; Quit opens a confirmation and does not end the
// application here.
QWidget* footer(PopoverViewModel& viewModel)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("popover.footer"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    // The arrow sits in a narrow string, and fromStdString decodes UTF-8, so this source file must
    // stay saved as UTF-8.
    auto* all = new Button(QString::fromStdString(RunnerStatusText::allRunnersTitle(viewModel.runners().size()) + " ›"), Button::Kind::plain,
                           Button::Size::regular, Tone::accent);
    all->setTextStyle(ui::textFont(13, QFont::Medium), Tone::accent);
    all->setObjectName(QStringLiteral("popover.allRunnersButton"));
    QObject::connect(all, &QPushButton::clicked, &viewModel, [&viewModel] { viewModel.setScreen(Screen::allRunners()); });
    layout->addWidget(all);
    auto* gitHub = new TextView(QString::fromStdString(viewModel.gitHubFooterText()), ui::textFont(12), Tone::secondary,
                                TextView::Layout::truncateTail);
    gitHub->setObjectName(QStringLiteral("popover.gitHubFooter"));
    // The stretch gives this text the width the buttons leave, which pushes Quit to the right
    // edge; a text too long for it loses its tail.
    layout->addWidget(gitHub, 1);
    auto* quit = new Button({}, Button::Kind::plain, Button::Size::small, Tone::secondary);
    quit->setGlyph(QStringLiteral("power"), 12);
    quit->setObjectName(QStringLiteral("popover.quitButton"));
    quit->setToolTip(QStringLiteral("Quit Corvane"));
    quit->setAccessibleName(QStringLiteral("Quit Corvane"));
    QObject::connect(quit, &QPushButton::clicked, &viewModel, [&viewModel] { viewModel.setScreen(Screen::quitConfirm()); });
    layout->addWidget(quit);
    return row;
}

} // namespace corvane::PopoverSections
