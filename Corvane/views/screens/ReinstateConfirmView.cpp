#include "views/screens/ReinstateConfirmView.h"

#include "state/ConfirmationTexts.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/TextView.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>

namespace corvane {
namespace {

using ui::TextView;
using ui::Tone;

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
    const ReinstateText text = ConfirmationTexts::reinstate(runner_, labelsText);
    stack()->addWidget(ConfirmationWidgets::header(QString::fromStdString(text.title),
                                                   QStringLiteral("reinstate.title"),
                                                   QString::fromStdString(text.subtitle), 4));
    stack()->addWidget(detailsCard(text, std::move(onLabelsTextEdited)));
    stack()->addWidget(ConfirmationWidgets::note(QString::fromStdString(text.note)));
    stack()->addWidget(ConfirmationWidgets::whatHappensCard(text.whatHappens));
    addButtonRow(QString::fromStdString(text.confirmLabel), Tone::blue,
                 {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, std::move(onCancel),
                 std::move(onConfirm));
    cancelButton()->setObjectName(QStringLiteral("reinstate.cancel"));
    confirmButton()->setObjectName(QStringLiteral("reinstate.confirm"));
    stack()->addWidget(ConfirmationWidgets::keyboardHint(
        QStringLiteral("Esc cancels · %1↩ reinstates · Return does nothing")
            .arg(QString::fromStdString(texts.shortcutModifier))));
    refresh();
}

QWidget* ReinstateConfirmView::detailsCard(const ReinstateText& text, std::function<void(std::string)> onEdited)
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(0, 2, 0, 2), 0);
    auto* repo = monospacedValue(text.repo.value);
    repo->setObjectName(QStringLiteral("reinstate.repo"));
    const QString labelsCaption = QString::fromStdString(text.labels.label);
    labels_ = new QLineEdit(QString::fromStdString(text.labels.value));
    labels_->setObjectName(QStringLiteral("reinstate.labels"));
    labels_->setPlaceholderText(labelsCaption);
    labels_->setAccessibleName(labelsCaption);
    labels_->setFont(ui::monospacedFont(12));
    // A framed field on the base colour, so it reads as editable; the style draws it from the palette.
    labels_->setFrame(true);
    labels_->setCursorPosition(0); // show the start of a long list
    connect(labels_, &QLineEdit::textEdited, this, [onEdited](const QString& edited) {
        if (onEdited)
            onEdited(edited.toStdString());
    });
    auto* folder = monospacedValue(text.folder.value);
    folder->setObjectName(QStringLiteral("reinstate.folder"));
    card->stack()->addWidget(detailRow(text.repo.label, repo, 0));
    card->stack()->addWidget(new ui::Divider);
    card->stack()->addWidget(detailRow(text.name.label, monospacedValue(text.name.value), 0));
    card->stack()->addWidget(new ui::Divider);
    // The field's text, inside its frame and margin, lines up with the values above it.
    const int textInset = labels_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, labels_) + 2;
    card->stack()->addWidget(detailRow(text.labels.label, labels_, 8, textInset));
    card->stack()->addWidget(new ui::Divider);
    card->stack()->addWidget(detailRow(text.folder.label, folder, 0));
    return card;
}

QWidget* ReinstateConfirmView::detailRow(const std::string& label, QWidget* value, int extraPadding, int valueInset) const
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8 + extraPadding / 2, 14 - valueInset, 8 + extraPadding / 2);
    layout->setSpacing(10 - valueInset);
    auto* caption = new TextView(QString::fromStdString(label), ui::textFont(13), Tone::secondary);
    caption->setFixedWidth(labelColumnWidth);
    layout->addWidget(caption);
    layout->addWidget(value, 1);
    return row;
}

void ReinstateConfirmView::setLabelsText(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (labels_->text() == value)
        return;
    labels_->setText(value);
    if (!labels_->hasFocus())
        labels_->setCursorPosition(0);
}

void ReinstateConfirmView::refresh()
{
    const ReinstateText text = ConfirmationTexts::reinstate(runner_, labels_->text().toStdString());
    showConfirm(QString::fromStdString(isRunning() ? text.workingLabel : text.confirmLabel), !isRunning());
}

} // namespace corvane
