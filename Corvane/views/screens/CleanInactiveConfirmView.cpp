/*
 * Builds the screen that lists a fixed set of runners with checkboxes plus an old-logs checkbox,
 * and reports the ticked choice when Clean is pressed. The ticks live in selectedIDs_ and
 * includeOldLogs_; a toggle changes one of them and calls refresh(), which asks
 * ConfirmationTexts::cleanInactive for new texts and writes the sizes and totals into the existing
 * labels. The constructor has to fill the selection before it asks for the first texts, and build
 * the rows before it calls refresh(), because refresh() writes through pointers that the row
 * builders store.
 */
#include "views/screens/CleanInactiveConfirmView.h"

#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"
#include "views/widgets/Toggles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane {

using ui::TextView;
using ui::Tone;

CleanInactiveConfirmView::CleanInactiveConfirmView(Runners runners, bool isRunning, std::optional<std::string> progressText,
                                                   std::function<void()> onCancel,
                                                   std::function<void(Runners, bool)> onConfirm, const PlatformTexts& texts, QWidget* parent)
    : CleanConfirmationScreen(QStringLiteral("cleanInactive"), isRunning, std::move(progressText), parent)
    , runners_(std::move(runners))
{
    // Reads the member, as the parameter of the same content was moved from in the initializer
    // list.
    for (const RunnerSnapshot& runner : runners_)
        selectedIDs_.insert(runner.id);
    const CleanInactiveText text = currentText();
    stack()->addWidget(ConfirmationWidgets::header(QString::fromStdString(text.title),
                                                   QStringLiteral("cleanInactive.title"),
                                                   QString::fromStdString(text.subtitle), 2));
    addSummaryCard(text.totals);
    stack()->addWidget(runnerListCard(text.runners));
    stack()->addWidget(oldLogsRow(text.oldLogs));
    stack()->addWidget(ConfirmationWidgets::note(QString::fromStdString(text.note)));
    // The selection is read when Clean is pressed, so the callback gets the ticks as they stand
    // then, not those at construction.
    addCleanControls(std::move(onCancel), [this, onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm(selectedRunners(), includeOldLogs_);
    }, texts);
    refresh();
}

CleanInactiveText CleanInactiveConfirmView::currentText() const
{
    return ConfirmationTexts::cleanInactive(runners_, selectedIDs_, includeOldLogs_);
}

// Walks runners_ rather than the ids, so the result keeps list order: with runners b, a, c and the
// ids a and b ticked, it returns b, a. With nothing ticked it returns an empty list.
CleanInactiveConfirmView::Runners CleanInactiveConfirmView::selectedRunners() const
{
    Runners selected;
    for (const RunnerSnapshot& runner : runners_)
        if (selectedIDs_.contains(runner.id))
            selected.push_back(runner);
    return selected;
}

QWidget* CleanInactiveConfirmView::runnerListCard(const std::vector<CleanInactiveRunnerLine>& lines)
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(0, 2, 0, 2), 0);
    // `lines` must hold one entry per runner in the order of runners_, since both are read at the
    // same index.
    for (std::size_t index = 0; index < runners_.size(); ++index) {
        if (index > 0)
            card->stack()->addWidget(new ui::Divider);
        card->stack()->addWidget(runnerRow(runners_[index], lines[index]));
    }
    return card;
}

QWidget* CleanInactiveConfirmView::runnerRow(const RunnerSnapshot& runner, const CleanInactiveRunnerLine& line)
{
    const QString id = QString::fromStdString(runner.id);
    auto* hint = new TextView(QString::fromStdString(line.hint), ui::textFont(11),
                              runner.isUnregistered() ? Tone::orange : Tone::secondary, TextView::Layout::truncateTail);
    hint->setObjectName(QStringLiteral("cleanInactive.hint.") + id);
    QWidget* label = ui::lineStack({ui::runnerName(runner, 13, QStringLiteral("clean."), false), hint}, 2);
    auto* bytes = new TextView({}, ui::textFont(13), Tone::secondary);
    bytes->setObjectName(QStringLiteral("cleanInactive.bytes.") + id);
    // refresh() matches these labels to the text's runner lines by index, so the rows have to be
    // built in list order, one label each.
    rowBytes_.push_back(bytes);
    auto* row = new ui::CheckRow(label, bytes, Qt::AlignVCenter, QMargins(14, 8, 14, 8));
    row->checkBox()->setObjectName(QStringLiteral("cleanInactive.runner.") + id);
    row->checkBox()->setAccessibleName(ui::displayName(runner));
    // Ticked before the signal is connected: a toggled signal at this point would run refresh()
    // while oldLogsBytes_ is still null.
    row->checkBox()->setChecked(line.ticked);
    connect(row->checkBox(), &QAbstractButton::toggled, this, [this, runnerID = runner.id](bool on) {
        if (on)
            selectedIDs_.insert(runnerID);
        else
            selectedIDs_.erase(runnerID);
        refresh();
    });
    return row;
}

QWidget* CleanInactiveConfirmView::oldLogsRow(const OldLogsOptionText& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* option = new ui::CheckBox(QString::fromStdString(text.label), ui::textFont(13));
    option->setObjectName(QStringLiteral("cleanInactive.includeOldLogs"));
    option->setChecked(text.ticked);
    connect(option, &QAbstractButton::toggled, this, [this](bool on) {
        includeOldLogs_ = on;
        refresh();
    });
    layout->addWidget(option);
    layout->addStretch(1);
    oldLogsBytes_ = new TextView({}, ui::textFont(12), Tone::secondary);
    oldLogsBytes_->setObjectName(QStringLiteral("cleanInactive.oldLogsBytes"));
    layout->addWidget(oldLogsBytes_);
    return row;
}

// Hints and ticks keep what the builders gave them. Old logs alone don't count as a choice: with
// no runner ticked and the old-logs box ticked, showTotals still gets false.
void CleanInactiveConfirmView::refresh()
{
    const CleanInactiveText text = currentText();
    for (std::size_t index = 0; index < rowBytes_.size(); ++index)
        rowBytes_[index]->setText(QString::fromStdString(text.runners[index].size));
    oldLogsBytes_->setText(QString::fromStdString(text.oldLogs.size));
    showTotals(text.totals, !selectedIDs_.empty());
}

} // namespace corvane
