/*
 * Supplies the frame of a confirmation screen, a vertical stack with a Cancel/Confirm row and
 * shortcuts, along with builders for headers, cards, step lists, notes and a progress row. The
 * running flag and the progress text are kept here; changing either calls the virtual refresh(),
 * where a derived screen brings its widgets up to date. A derived constructor fills the stack in
 * display order, calls addButtonRow() before anything that reaches showConfirm(), and then calls
 * refresh() itself.
 */
#include "views/screens/ConfirmationScreen.h"

#include "common/DisplayText.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/TextView.h"

#include <QHBoxLayout>
#include <QShortcut>

namespace corvane {

using ui::TextView;
using ui::Tone;

// Doesn't call refresh(): during base construction a virtual call would not reach the derived
// override, and the widgets that override updates don't exist yet.
ConfirmationScreen::ConfirmationScreen(bool isRunning, std::optional<std::string> progressText, QWidget* parent)
    : QWidget(parent), isRunning_(isRunning), progressText_(std::move(progressText)), stack_(new QVBoxLayout(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(12);
    setFocusPolicy(Qt::StrongFocus);
}

// Calls refresh() even when the flag is unchanged, so an override has to give the same result when
// it runs repeatedly.
void ConfirmationScreen::setRunning(bool isRunning)
{
    isRunning_ = isRunning;
    refresh();
}

void ConfirmationScreen::setProgressText(const std::optional<std::string>& text)
{
    progressText_ = text;
    refresh();
}

// Creates both buttons, so cancelButton() and confirmButton() return null until it has run. Call
// it once per screen: a second call would replace the stored pointers and add a second Escape
// shortcut on the same widget.
void ConfirmationScreen::addButtonRow(const QString& confirmText, Tone confirmTint, const QList<QKeySequence>& confirmKeys,
                                      std::function<void()> onCancel, std::function<void()> onConfirm)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    cancel_ = new ui::Button(QStringLiteral("Cancel"), ui::Button::Kind::bordered, ui::Button::Size::large);
    confirm_ = new ui::Button(confirmText, ui::Button::Kind::prominent, ui::Button::Size::large,
                              confirmTint);
    for (ui::Button* button : {cancel_, confirm_}) {
        button->setFullWidth(true);
        // Equal stretch factors let the two buttons share the width of the row.
        row->addWidget(button, 1);
    }
    stack_->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    connect(confirm_, &QPushButton::clicked, this, [onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm();
    });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through the button's click, so Escape and the mouse end in the same onCancel call. The
    // code here never disables Cancel, so Escape keeps working while an action runs.
    connect(escape, &QShortcut::activated, cancel_, &QPushButton::click);
    for (const QKeySequence& keys : confirmKeys) {
        auto* shortcut = new QShortcut(keys, this);
        // The enabled state is checked at the moment of the key press, so a shortcut follows the
        // latest showConfirm() and does nothing while Confirm is disabled.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (confirm_->isEnabled())
                confirm_->click();
        });
    }
}

// Needs the button from addButtonRow(); before that call confirm_ is null.
void ConfirmationScreen::showConfirm(const QString& text, bool enabled)
{
    confirm_->setText(text);
    confirm_->setAccessibleName(text);
    confirm_->setEnabled(enabled);
}

namespace ConfirmParts {

QWidget* header(const QString& title, const QString& titleID, const QString& subtitle, int spacing,
                bool monospacedSubtitle)
{
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    auto* titleView = new TextView(title, ui::textFont(17, QFont::Bold), Tone::primary, TextView::Layout::wrapped);
    if (!titleID.isEmpty())
        titleView->setObjectName(titleID);
    stack->addWidget(titleView);
    auto* subtitleView = new TextView(subtitle, monospacedSubtitle ? ui::monospacedFont(12) : ui::textFont(12),
                                      Tone::secondary,
                                      monospacedSubtitle ? TextView::Layout::truncateMiddle : TextView::Layout::wrapped);
    // The subtitle's name is derived from the title's: "quit.title" gives "quit.titleSubtitle".
    // With an empty titleID both views stay unnamed.
    subtitleView->setObjectName(titleID.isEmpty() ? QString() : titleID + QStringLiteral("Subtitle"));
    stack->addWidget(subtitleView);
    return block;
}

ui::Card* card(int spacing) { return new ui::Card(ui::CardLook::standard(), QMargins(14, 14, 14, 14), spacing); }

ui::Card* whatHappensCard(QWidget* steps)
{
    ui::Card* result = card(8);
    result->stack()->addWidget(new TextView(QStringLiteral("What happens"), ui::textFont(13, QFont::DemiBold), Tone::primary));
    result->stack()->addWidget(steps);
    return result;
}

namespace {

// Lays out one row per text and asks `marker` for a new widget each time, since a widget can sit
// in just one place. The marker gets a number counted from 1, so three texts ask for 1, 2 and 3;
// an empty list gives an empty block.
QWidget* steps(const QStringList& texts, const std::function<QWidget*(int)>& marker)
{
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    for (int index = 0; index < texts.size(); ++index) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(marker(index + 1), 0, Qt::AlignVCenter);
        row->addWidget(new TextView(texts[index], ui::textFont(12), Tone::primary, TextView::Layout::wrapped), 1);
        stack->addLayout(row);
    }
    return block;
}

} // namespace

QWidget* numberedSteps(const QStringList& texts)
{
    return steps(texts, [](int number) { return new ui::StepBadge(number); });
}

QWidget* checkedSteps(const QStringList& texts)
{
    // Ignores the step number, as each row gets the same check mark.
    return steps(texts, [](int) { return new ui::GlyphView(QStringLiteral("checkmark"), Tone::green, 11); });
}

TextView* keyboardHint(const QString& text)
{
    auto* hint = new TextView(text, ui::textFont(11), Tone::tertiary, TextView::Layout::wrapped);
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return hint;
}

TextView* note(const QString& text)
{
    return new TextView(text, ui::textFont(12), Tone::secondary, TextView::Layout::wrapped);
}

ProgressRow* progressRow() { return new ProgressRow; }

ProgressRow::ProgressRow(QWidget* parent)
    : QWidget(parent), label_(new TextView({}, ui::textFont(12), Tone::primary, TextView::Layout::truncateTail))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ui::Spinner);
    row->addWidget(label_, 1);
    // Hidden explicitly, so showing the parent doesn't reveal an empty row; setProgress() decides
    // when it appears.
    hide();
}

// Needs both a run and a text to show the row. A text without a run is still stored in the label,
// so text() returns it while the row is hidden; no text clears the label.
void ProgressRow::setProgress(bool isRunning, const std::optional<std::string>& text)
{
    label_->setText(text ? QString::fromStdString(DisplayText::oneLine(*text)) : QString());
    setVisible(isRunning && text.has_value());
}

QString ProgressRow::text() const { return label_->text(); }

} // namespace ConfirmParts
} // namespace corvane
