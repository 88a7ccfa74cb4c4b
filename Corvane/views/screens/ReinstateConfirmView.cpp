/*
 * Builds the screen that confirms registering a runner again: its details with an editable labels
 * field, the steps that follow, and the buttons. Edits by the user leave through
 * onLabelsTextEdited, and text from outside comes in through setLabelsText(); the two don't feed
 * each other, because setting the text in code doesn't emit textEdited. The Reinstate callback
 * carries no labels, so the owner has to keep the last text it was told. refresh() touches the
 * confirm button, which makes addButtonRow() a step that must come before it.
 */
#include "views/screens/ReinstateConfirmView.h"

#include "common/DisplayText.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>

namespace corvane {
namespace {

using ui::TextView;
using ui::Tone;

// Shared by the four detail rows so that their values start in one column.
constexpr int labelColumnWidth = 52;

TextView* monospacedValue(const std::string& text)
{
    return new TextView(QString::fromStdString(text), ui::monospacedFont(12), Tone::primary, TextView::Layout::truncateMiddle);
}

} // namespace

ReinstateConfirmView::ReinstateConfirmView(RunnerSnapshot runner, const std::string& labelsText, bool isRunning,
                                           std::function<void(std::string)> onLabelsTextEdited,
                                           std::function<void()> onCancel, std::function<void()> onConfirm,
                                           const PlatformTexts& texts, QWidget* parent)
    : ConfirmationScreen(isRunning, {}, parent), runner_(std::move(runner))
{
    setObjectName(QStringLiteral("reinstate"));
    stack()->addWidget(ConfirmParts::header(QStringLiteral("Reinstate ") + ui::displayName(runner_),
                                            QStringLiteral("reinstate.title"),
                                            QStringLiteral("GitHub answered: this runner is not in the repo's list"), 4));
    stack()->addWidget(detailsCard(labelsText, std::move(onLabelsTextEdited)));
    stack()->addWidget(ConfirmParts::note(
        QStringLiteral("Same as before, read from the runner's own config. The repo can't be changed here.")));
    stack()->addWidget(whatHappensCard());
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are listed.
    // On macOS Qt::CTRL stands for the Command key. Plain Return has no shortcut, so pressing it
    // in the labels field doesn't confirm.
    addButtonRow(QStringLiteral("Reinstate"), Tone::blue,
                 {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, std::move(onCancel),
                 std::move(onConfirm));
    cancelButton()->setObjectName(QStringLiteral("reinstate.cancel"));
    confirmButton()->setObjectName(QStringLiteral("reinstate.confirm"));
    stack()->addWidget(ConfirmParts::keyboardHint(QStringLiteral("Esc cancels · %1↩ reinstates · Return does nothing")
                                                      .arg(QString::fromStdString(texts.shortcutModifier))));
    refresh();
}

// Sets labels_, which setLabelsText() uses without a null check, so this has to run in the
// constructor.
QWidget* ReinstateConfirmView::detailsCard(const std::string& labelsText, std::function<void(std::string)> onEdited)
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(0, 2, 0, 2), 0);
    // A runner without a known repository shows "unknown" instead of an empty value.
    auto* repo = monospacedValue(runner_.repoSlug ? runner_.repoSlug->fullName() : std::string("unknown"));
    repo->setObjectName(QStringLiteral("reinstate.repo"));
    labels_ = new QLineEdit(QString::fromStdString(labelsText));
    labels_->setObjectName(QStringLiteral("reinstate.labels"));
    labels_->setPlaceholderText(QStringLiteral("Labels"));
    labels_->setAccessibleName(QStringLiteral("Labels"));
    labels_->setFont(ui::monospacedFont(12));
    // A framed field on the base colour, so it reads as editable; the style draws it from the palette.
    labels_->setFrame(true);
    labels_->setCursorPosition(0); // show the start of a long list
    // Listens to textEdited and not textChanged, so the owner hears about typing but not about the
    // text that setLabelsText() puts in.
    connect(labels_, &QLineEdit::textEdited, this, [onEdited](const QString& text) {
        if (onEdited)
            onEdited(text.toStdString());
    });
    auto* folder = monospacedValue(DisplayText::oneLine(runner_.rootURL.string()));
    folder->setObjectName(QStringLiteral("reinstate.folder"));
    card->stack()->addWidget(detailRow(QStringLiteral("Repo"), repo, 0));
    card->stack()->addWidget(new ui::Divider);
    card->stack()->addWidget(detailRow(QStringLiteral("Name"), monospacedValue(ui::displayName(runner_).toStdString()), 0));
    card->stack()->addWidget(new ui::Divider);
    // The field's text, inside its frame and margin, lines up with the values above it.
    const int textInset = labels_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, labels_) + 2;
    // The inset is the style's frame width plus 2: a frame of 2 gives 4, which detailRow() takes
    // off the space on both sides of the field.
    card->stack()->addWidget(detailRow(QStringLiteral("Labels"), labels_, 8, textInset));
    card->stack()->addWidget(new ui::Divider);
    card->stack()->addWidget(detailRow(QStringLiteral("Folder"), folder, 0));
    return card;
}

// Moves the value outwards by valueInset on both sides. An inset of 4 makes the gap after the
// caption 10 - 4 = 6 and the right margin 14 - 4 = 10, while 0 keeps 10 and 14. Keep the inset at
// 10 or less, or the spacing turns negative. Half of extraPadding goes above and half below, so 8
// gives 12 at the top and bottom, and an odd value loses one to integer division.
QWidget* ReinstateConfirmView::detailRow(const QString& label, QWidget* value, int extraPadding, int valueInset) const
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8 + extraPadding / 2, 14 - valueInset, 8 + extraPadding / 2);
    layout->setSpacing(10 - valueInset);
    auto* caption = new TextView(label, ui::textFont(13), Tone::secondary);
    caption->setFixedWidth(labelColumnWidth);
    layout->addWidget(caption);
    layout->addWidget(value, 1);
    return row;
}

QWidget* ReinstateConfirmView::whatHappensCard() const
{
    return ConfirmParts::whatHappensCard(ConfirmParts::checkedSteps(
        {QStringLiteral("Stop the runner's service"), QStringLiteral("Get a one-hour token through gh (never stored)"),
         QStringLiteral("Register again with the details above"),
         QStringLiteral("Start it and check GitHub sees it online")}));
}

void ReinstateConfirmView::setLabelsText(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    // Setting a QLineEdit's text moves the cursor to the end, so an unchanged text is left alone.
    // An owner that hands back what was just typed thus doesn't disturb the cursor in the middle
    // of a word.
    if (labels_->text() == value)
        return;
    labels_->setText(value);
    // Goes back to the start of the list unless the user is in the field, where the cursor is left
    // at the end that setText() gave it.
    if (!labels_->hasFocus())
        labels_->setCursorPosition(0);
}

// While a run is on, the disabled button also blocks the shortcuts, so a second reinstatement
// can't be started from here until setRunning(false) enables it again.
void ReinstateConfirmView::refresh()
{
    showConfirm(isRunning() ? QStringLiteral("Reinstating") : QStringLiteral("Reinstate"), !isRunning());
}

} // namespace corvane
