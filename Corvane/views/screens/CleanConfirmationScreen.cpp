/*
 * Supplies the parts that clean confirmation screens have in common: the card with the freed
 * total, the progress row and the two buttons. The add methods append to the screen's stack in the
 * order they are called, and both must have run before showTotals, which writes to the widgets
 * they create.
 */
#include "views/screens/CleanConfirmationScreen.h"

#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/TextView.h"

#include <QVBoxLayout>

namespace corvane {

using ui::TextView;
using ui::Tone;

CleanConfirmationScreen::CleanConfirmationScreen(const QString& idPrefix, bool isRunning,
                                                 std::optional<std::string> progressText, QWidget* parent)
    : ConfirmationScreen(isRunning, std::move(progressText), parent), idPrefix_(idPrefix)
{
    setObjectName(idPrefix);
}

void CleanConfirmationScreen::addSummaryCard(const CleanTotalsText& totals)
{
    ui::Card* card = ConfirmationWidgets::card(4);
    // The caption is set once here; later calls of showTotals change the figure and the summary
    // but not this text.
    card->stack()->addWidget(new TextView(QString::fromStdString(totals.freed.caption), ui::textFont(12), Tone::secondary));
    total_ = new TextView({}, ui::textFont(30, QFont::Bold), Tone::primary);
    total_->setObjectName(idPrefix_ + QStringLiteral(".total"));
    card->stack()->addWidget(total_);
    summary_ = new TextView({}, ui::textFont(12), Tone::secondary, TextView::Layout::wrapped);
    summary_->setObjectName(idPrefix_ + QStringLiteral(".summary"));
    card->stack()->addWidget(summary_);
    stack()->addWidget(card);
}

void CleanConfirmationScreen::addCleanControls(std::function<void()> onCancel, std::function<void()> onClean,
                                               const PlatformTexts& texts)
{
    progress_ = ConfirmationWidgets::progressRow();
    stack()->addWidget(progress_);
    // The confirm label starts empty and is filled by showTotals. Qt::CTRL means the Command key
    // on macOS, so the hint below takes the modifier's name from the platform texts.
    addButtonRow({}, Tone::red, {QKeySequence(Qt::CTRL | Qt::Key_Backspace)}, std::move(onCancel), std::move(onClean));
    cancelButton()->setObjectName(idPrefix_ + QStringLiteral(".cancel"));
    confirmButton()->setObjectName(idPrefix_ + QStringLiteral(".confirm"));
    stack()->addWidget(ConfirmationWidgets::keyboardHint(
        QStringLiteral("Esc cancels · %1⌫ cleans · Return does nothing")
            .arg(QString::fromStdString(texts.shortcutModifier))));
}

void CleanConfirmationScreen::showTotals(const CleanTotalsText& totals, bool somethingChosen)
{
    total_->setText(QString::fromStdString(totals.freed.figure));
    summary_->setText(QString::fromStdString(totals.summary));
    // The last argument is true only when no clean is running and something is chosen.
    showConfirm(QString::fromStdString(isRunning() ? totals.workingLabel : totals.confirmLabel),
                !isRunning() && somethingChosen);
    progress_->setProgress(isRunning(), progressText());
}

} // namespace corvane
