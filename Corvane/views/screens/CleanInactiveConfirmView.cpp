#include "views/screens/CleanInactiveConfirmView.h"

#include "state/RunnerCleanBytes.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerStatusText.h"
#include "views/tooltip/RunnerTooltipAttachment.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/TextView.h"
#include "views/widgets/Toggles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane {
namespace {

using ui::TextView;
using ui::Tone;

QString sizeText(std::int64_t bytes) { return QString::fromStdString(RunnerFormatting::formatSize(bytes)); }

} // namespace

CleanInactiveConfirmView::CleanInactiveConfirmView(Runners runners, bool isRunning, std::optional<std::string> progressText,
                                                   std::function<void()> onCancel,
                                                   std::function<void(Runners, bool)> onConfirm, QWidget* parent)
    : ConfirmationScreen(isRunning, std::move(progressText), parent), runners_(std::move(runners))
{
    setObjectName(QStringLiteral("cleanInactive"));
    for (const RunnerSnapshot& runner : runners_)
        selectedIDs_.insert(runner.id);
    stack()->addWidget(ConfirmParts::header(QStringLiteral("Clean inactive runners"), QStringLiteral("cleanInactive.title"),
                                            QStringLiteral("Runners that are busy are never cleaned"), 2));
    stack()->addWidget(summaryCard());
    stack()->addWidget(runnerListCard());
    stack()->addWidget(oldLogsRow());
    stack()->addWidget(ConfirmParts::note(QStringLiteral(
        "Each runner pauses while it is cleaned, then starts again. Checkouts, tools and actions come back at the next job.")));
    progress_ = ConfirmParts::progressRow();
    stack()->addWidget(progress_);
    addButtonRow({}, Tone::red, {QKeySequence(Qt::CTRL | Qt::Key_Backspace)});
    cancelButton()->setObjectName(QStringLiteral("cleanInactive.cancel"));
    confirmButton()->setObjectName(QStringLiteral("cleanInactive.confirm"));
    connect(cancelButton(), &QPushButton::clicked, this, [onCancel] { if (onCancel) onCancel(); });
    connect(confirmButton(), &QPushButton::clicked, this, [this, onConfirm] {
        if (onConfirm)
            onConfirm(selectedRunners(), includeOldLogs_);
    });
    stack()->addWidget(ConfirmParts::keyboardHint(QStringLiteral("Esc cancels · ⌘⌫ cleans · Return does nothing")));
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

QWidget* CleanInactiveConfirmView::summaryCard()
{
    const ConfirmParts::Summary summary = ConfirmParts::summaryCard(QStringLiteral("cleanInactive"));
    total_ = summary.total;
    summary_ = summary.line;
    return summary.card;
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
    const QString name = QString::fromStdString(runner.name);
    auto* label = new QWidget;
    auto* lines = new QVBoxLayout(label);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* nameView = new TextView(name, ui::textFont(13, QFont::DemiBold), Tone::primary, TextView::Layout::truncateMiddle);
    attachRunnerTooltip(nameView, name, QStringLiteral("clean.") + id, false);
    lines->addWidget(nameView);
    auto* hint = new TextView(QString::fromStdString(RunnerStatusText::cleanInactiveHint(runner)), ui::textFont(11),
                              runner.isUnregistered() ? Tone::orange : Tone::secondary, TextView::Layout::truncateTail);
    hint->setObjectName(QStringLiteral("cleanInactive.hint.") + id);
    lines->addWidget(hint);
    auto* bytes = new TextView({}, ui::textFont(13), Tone::secondary);
    bytes->setObjectName(QStringLiteral("cleanInactive.bytes.") + id);
    rowBytes_.push_back(bytes);
    auto* row = new ui::CheckRow(label, bytes, Qt::AlignVCenter, QMargins(14, 8, 14, 8));
    row->checkBox()->setObjectName(QStringLiteral("cleanInactive.runner.") + id);
    row->checkBox()->setAccessibleName(name);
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
        freed += RunnerCleanBytes::inactiveCleanBytes(runner, includeOldLogs_);
        oldLogs += RunnerCleanBytes::sectionBytes(runner, CleanupSection::oldLogs);
    }
    for (std::size_t index = 0; index < rowBytes_.size(); ++index)
        rowBytes_[index]->setText(sizeText(RunnerCleanBytes::inactiveCleanBytes(runners_[index], includeOldLogs_)));
    total_->setText(sizeText(freed));
    summary_->setText(summary(selected.size(), includeOldLogs_));
    oldLogsBytes_->setText(QStringLiteral("+") + sizeText(oldLogs));
    confirmButton()->setText(isRunning() ? QStringLiteral("Cleaning") : QStringLiteral("Clean ") + sizeText(freed));
    confirmButton()->setAccessibleName(confirmButton()->text());
    confirmButton()->setEnabled(!isRunning() && !selected.empty());
    progress_->setProgress(isRunning(), progressText());
}

} // namespace corvane
