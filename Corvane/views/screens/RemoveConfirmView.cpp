#include "views/screens/RemoveConfirmView.h"

#include "state/ConfirmationTexts.h"
#include "state/RunnerOffers.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/TextView.h"

#include <QVBoxLayout>

namespace corvane {

using ui::TextView;
using ui::Tone;

RemoveConfirmView::RemoveConfirmView(RunnerSnapshot runner, bool isRunning, std::function<void()> onCancel,
                                     std::function<void()> onConfirm, const PlatformTexts& texts, QWidget* parent)
    : ConfirmationScreen(isRunning, {}, parent), runner_(std::move(runner)), texts_(texts)
{
    setObjectName(QStringLiteral("remove"));
    const RemovalText text = ConfirmationTexts::removal(runner_, texts_);
    stack()->addWidget(ConfirmationWidgets::header(QString::fromStdString(text.title), QStringLiteral("remove.title"),
                                                   QString::fromStdString(text.subtitle), 4));
    stack()->addWidget(trashCard(text.trash));
    stack()->addWidget(ConfirmationWidgets::whatHappensCard(text.whatHappens));
    stack()->addWidget(ConfirmationWidgets::note(QString::fromStdString(text.note)));
    addButtonRow(QString::fromStdString(text.confirmLabel), Tone::red, {QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
                 std::move(onCancel), std::move(onConfirm));
    cancelButton()->setObjectName(QStringLiteral("remove.cancel"));
    confirmButton()->setObjectName(QStringLiteral("remove.confirm"));
    stack()->addWidget(ConfirmationWidgets::keyboardHint(
        QStringLiteral("Esc cancels · %1⌫ removes · Return does nothing")
            .arg(QString::fromStdString(texts.shortcutModifier))));
    refresh();
}

void RemoveConfirmView::setRunner(RunnerSnapshot runner)
{
    runner_ = std::move(runner);
    size_->setText(QString::fromStdString(ConfirmationTexts::removal(runner_, texts_).trash.size));
    refresh();
}

QWidget* RemoveConfirmView::trashCard(const TrashText& trash)
{
    auto* card = new ui::Card(ui::CardLook::tinted(Tone::red), QMargins(14, 14, 14, 14), 4);
    auto* heading = new TextView(QString::fromStdString(trash.heading), ui::textFont(12), Tone::red);
    heading->setTonePercent(85);
    card->stack()->addWidget(heading);
    size_ = new TextView(QString::fromStdString(trash.size), ui::textFont(30, QFont::Bold), Tone::primary);
    size_->setObjectName(QStringLiteral("remove.size"));
    card->stack()->addWidget(size_);
    auto* path = new TextView(QString::fromStdString(trash.path), ui::monospacedFont(12), Tone::primary,
                              TextView::Layout::truncateMiddle);
    path->setObjectName(QStringLiteral("remove.path"));
    card->stack()->addWidget(path);
    card->stack()->addWidget(new TextView(QString::fromStdString(trash.contents), ui::textFont(12), Tone::secondary,
                                          TextView::Layout::wrapped));
    return card;
}

void RemoveConfirmView::refresh()
{
    const RemovalText text = ConfirmationTexts::removal(runner_, texts_);
    showConfirm(QString::fromStdString(isRunning() ? text.workingLabel : text.confirmLabel),
                !isRunning() && RunnerOffers::allowsRemoval(runner_));
}

} // namespace corvane
