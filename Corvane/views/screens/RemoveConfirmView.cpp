/*
 * Builds the screen that asks before a dropped runner is removed, and keeps it in step with that
 * runner. The constructor stacks the heading, the size and path card, the steps and the buttons,
 * then calls refresh. Later snapshots enter through setRunner, which rewrites the size and runs
 * refresh again. Both paths read the stored runner_, so the size and the button's state come from
 * the same snapshot.
 */
#include "views/screens/RemoveConfirmView.h"

#include "common/DisplayText.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerOffers.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"

#include <QVBoxLayout>

namespace corvane {

using ui::TextView;
using ui::Tone;

// The body reads runner_ because the parameter has already been moved from in the initializer
// list.
RemoveConfirmView::RemoveConfirmView(RunnerSnapshot runner, bool isRunning, std::function<void()> onCancel,
                                     std::function<void()> onConfirm, const PlatformTexts& texts, QWidget* parent)
    : ConfirmationScreen(isRunning, {}, parent), runner_(std::move(runner))
{
    setObjectName(QStringLiteral("remove"));
    stack()->addWidget(ConfirmParts::header(
        QStringLiteral("Remove ") + ui::displayName(runner_) + QStringLiteral(" from ") + QString::fromStdString(texts.thisMachine),
        QStringLiteral("remove.title"), QStringLiteral("GitHub already dropped this runner. Nothing changes on GitHub."), 4));
    stack()->addWidget(trashCard());
    stack()->addWidget(whatHappensCard(texts));
    stack()->addWidget(ConfirmParts::note(
        QStringLiteral("Space is freed when you empty the Trash. To use this repo with a runner again, set a new one up; "
                       "Reinstate is no longer possible after this.")));
    // Qt maps Qt::CTRL to the Command key on macOS, so one key sequence serves the platforms; the
    // hint below takes the modifier's name from texts.
    addButtonRow(QStringLiteral("Remove runner"), Tone::red, {QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
                 std::move(onCancel), std::move(onConfirm));
    cancelButton()->setObjectName(QStringLiteral("remove.cancel"));
    confirmButton()->setObjectName(QStringLiteral("remove.confirm"));
    stack()->addWidget(ConfirmParts::keyboardHint(QStringLiteral("Esc cancels · %1⌫ removes · Return does nothing")
                                                      .arg(QString::fromStdString(texts.shortcutModifier))));
    // A base class constructor cannot reach this class's override, so the button gets its first
    // state here, after its row was added.
    refresh();
}

namespace {

// A runner without a disk measurement is formatted as 0 bytes, so the empty optional is not
// dereferenced.
QString folderSizeText(const RunnerSnapshot& runner)
{
    return QString::fromStdString(RunnerFormatting::formatSize(runner.diskUsage ? runner.diskUsage->totalBytes() : 0));
}

} // namespace

// Relies on size_, which trashCard creates during construction. The title and the path keep the
// text they were built with.
void RemoveConfirmView::setRunner(RunnerSnapshot runner)
{
    runner_ = std::move(runner);
    size_->setText(folderSizeText(runner_));
    refresh();
}

QWidget* RemoveConfirmView::trashCard()
{
    auto* card = new ui::Card(ui::CardLook::tinted(Tone::red), QMargins(14, 14, 14, 14), 4);
    auto* heading = new TextView(QStringLiteral("Moves to the Trash"), ui::textFont(12), Tone::red);
    heading->setTonePercent(85);
    card->stack()->addWidget(heading);
    size_ = new TextView(folderSizeText(runner_), ui::textFont(30, QFont::Bold), Tone::primary);
    size_->setObjectName(QStringLiteral("remove.size"));
    card->stack()->addWidget(size_);
    // Cutting the middle keeps the start of the path and the folder's own name readable when the
    // card is narrow.
    auto* path = new TextView(QString::fromStdString(DisplayText::oneLine(runner_.rootURL.string())), ui::monospacedFont(12), Tone::primary,
                              TextView::Layout::truncateMiddle);
    path->setObjectName(QStringLiteral("remove.path"));
    card->stack()->addWidget(path);
    card->stack()->addWidget(new TextView(QStringLiteral("The whole runner folder: its program, settings and work files"),
                                          ui::textFont(12), Tone::secondary, TextView::Layout::wrapped));
    return card;
}

QWidget* RemoveConfirmView::whatHappensCard(const PlatformTexts& texts) const
{
    return ConfirmParts::whatHappensCard(ConfirmParts::numberedSteps(
        {QStringLiteral("Stop the runner"), QStringLiteral("Remove its login service, so it no longer starts with ") + QString::fromStdString(texts.theMachine),
         QStringLiteral("Move the folder to the Trash")}));
}

void RemoveConfirmView::refresh()
{
    // A removal under way blocks another confirmation whatever the snapshot says; otherwise
    // RunnerOffers decides from the current runner_.
    showConfirm(isRunning() ? QStringLiteral("Removing") : QStringLiteral("Remove runner"),
                !isRunning() && RunnerOffers::allowsRemoval(runner_));
}

} // namespace corvane
