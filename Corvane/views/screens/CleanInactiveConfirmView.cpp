#include "views/screens/CleanInactiveConfirmView.h"

#include "state/RunnerCleanBytes.h"
#include "state/RunnerOffers.h"
#include "state/RunnerStatusText.h"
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
                                                   std::function<void(Runners, bool)> onConfirm, QWidget* parent)
    : CleanConfirmationScreen(QStringLiteral("cleanInactive"), isRunning, std::move(progressText), parent)
    , runners_(std::move(runners))
{
    for (const RunnerSnapshot& runner : runners_)
        selectedIDs_.insert(runner.id);
    stack()->addWidget(ConfirmParts::header(QStringLiteral("Clean inactive runners"), QStringLiteral("cleanInactive.title"),
                                            QStringLiteral("Runners that are busy are never cleaned"), 2));
    addSummaryCard();
    stack()->addWidget(runnerListCard());
    stack()->addWidget(oldLogsRow());
    stack()->addWidget(ConfirmParts::note(QStringLiteral(
        "Each runner pauses while it is cleaned, then starts again. Checkouts, tools and actions come back at the next job.")));
    addCleanControls(std::move(onCancel), [this, onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm(selectedRunners(), includeOldLogs_);
    });
    refresh();
}

QString CleanInactiveConfirmView::summary(std::size_t selectedCount, bool includeOldLogs)
{
    return QStringLiteral("%1 runner%2 · %3 · Can't be undone")
        .arg(selectedCount)
        .arg(selectedCount == 1 ? QString() : QStringLiteral("s"))
        .arg(includeOldLogs ? QStringLiteral("work files and old logs") : QStringLiteral("work files only, old logs kept"));
}

CleanInactiveConfirmView::Runners CleanInactiveConfirmView::selectedRunners() const
{
    Runners selected;
    for (const RunnerSnapshot& runner : runners_)
        if (selectedIDs_.contains(runner.id))
            selected.push_back(runner);
    return selected;
}

QWidget* CleanInactiveConfirmView::runnerListCard()
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(0, 2, 0, 2), 0);
    for (std::size_t index = 0; index < runners_.size(); ++index) {
        if (index > 0)
            card->stack()->addWidget(new ui::Divider);
        card->stack()->addWidget(runnerRow(runners_[index]));
    }
    return card;
}

QWidget* CleanInactiveConfirmView::runnerRow(const RunnerSnapshot& runner)
{
    const QString id = QString::fromStdString(runner.id);
    auto* hint = new TextView(QString::fromStdString(RunnerStatusText::cleanInactiveHint(runner)), ui::textFont(11),
                              runner.isUnregistered() ? Tone::orange : Tone::secondary, TextView::Layout::truncateTail);
    hint->setObjectName(QStringLiteral("cleanInactive.hint.") + id);
    QWidget* label = ui::lineStack({ui::runnerName(runner, 13, QStringLiteral("clean."), false), hint}, 2);
    auto* bytes = new TextView({}, ui::textFont(13), Tone::secondary);
    bytes->setObjectName(QStringLiteral("cleanInactive.bytes.") + id);
    rowBytes_.push_back(bytes);
    auto* row = new ui::CheckRow(label, bytes, Qt::AlignVCenter, QMargins(14, 8, 14, 8));
    row->checkBox()->setObjectName(QStringLiteral("cleanInactive.runner.") + id);
    row->checkBox()->setAccessibleName(ui::displayName(runner));
    row->checkBox()->setChecked(true);
    connect(row->checkBox(), &QAbstractButton::toggled, this, [this, runnerID = runner.id](bool on) {
        if (on)
            selectedIDs_.insert(runnerID);
        else
            selectedIDs_.erase(runnerID);
        refresh();
    });
    return row;
}

QWidget* CleanInactiveConfirmView::oldLogsRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* option = new ui::CheckBox(QStringLiteral("Also delete old runner logs"), ui::textFont(13));
    option->setObjectName(QStringLiteral("cleanInactive.includeOldLogs"));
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

void CleanInactiveConfirmView::refresh()
{
    const Runners selected = selectedRunners();
    std::int64_t freed = 0;
    std::int64_t oldLogs = 0;
    for (const RunnerSnapshot& runner : selected) {
        freed += RunnerOffers::inactiveCleanFreedBytes(runner, includeOldLogs_);
        oldLogs += RunnerCleanBytes::sectionBytes(runner, CleanupSection::oldLogs);
    }
    for (std::size_t index = 0; index < rowBytes_.size(); ++index)
        rowBytes_[index]->setText(sizeText(RunnerOffers::inactiveCleanFreedBytes(runners_[index], includeOldLogs_)));
    oldLogsBytes_->setText(QStringLiteral("+") + sizeText(oldLogs));
    showTotals(freed, summary(selected.size(), includeOldLogs_), !selected.empty());
}

} // namespace corvane
