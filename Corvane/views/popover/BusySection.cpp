/*
 * Lays out one row per busy runner, under a title, and keeps pointers to the widgets whose figures
 * move. The constructor fixes the rows and their names and detail lines, then calls showFigures to
 * fill in the totals, sparklines and timers. Later refreshes call showFigures alone, for as long
 * as layoutKey gives the same value; a different key calls for a new section. Rows and runners are
 * matched by position, so the order of the busy list is part of that agreement.
 */
#include "views/popover/BusySection.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerStatusText.h"
#include "views/CPUSparklineView.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"

#include <QHBoxLayout>

#include <algorithm>

namespace corvane {
namespace {

using ui::TextView;
using ui::Tone;

QString text(const std::string& value) { return QString::fromStdString(value); }

QString elapsedText(const RunnerSnapshot& runner, Date now) { return text(RunnerStatusText::busyElapsed(runner, now)); }

// The timers share one column: as wide as the widest of them, at least 52 points.
int timerColumnWidth(const PopoverViewModel::RunnerList& busy, Date now)
{
    // Must be the font the timer texts are created with in the constructor, or the measured width
    // would not fit them.
    const QFontMetrics metrics(ui::textFont(17, QFont::Bold));
    int width = 52;
    for (const RunnerSnapshot& runner : busy)
        width = std::max(width, metrics.horizontalAdvance(elapsedText(runner, now)) + 1);
    return width;
}

} // namespace

BusySection::BusySection(PopoverViewModel& viewModel)
    : ui::Card(ui::CardLook::busy(), QMargins(14, 14, 14, 14), 8)
{
    setObjectName(QStringLiteral("popover.busySection"));
    const PopoverViewModel::RunnerList busy = viewModel.busyRunners();

    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new TextView(text(RunnerStatusText::busyTitle(busy.size())), ui::textFont(busy.empty() ? 15 : 20, QFont::Bold), Tone::primary);
    title->setObjectName(QStringLiteral("popover.busyTitle"));
    titleLayout->addWidget(title, 0, Qt::AlignBottom);
    titleLayout->addStretch(1);
    // With no busy runner there is only the smaller title; subtitle_ stays null, which showFigures
    // checks.
    if (!busy.empty()) {
        subtitle_ = new TextView({}, ui::textFont(12), Tone::secondary);
        subtitle_->setObjectName(QStringLiteral("popover.busySubtitle"));
        // Bottoms aligned, the subtitle lifted by the difference of the descents: one baseline.
        const int lift = QFontMetrics(title->font()).descent() - QFontMetrics(subtitle_->font()).descent();
        subtitle_->setContentsMargins(0, 0, 0, std::max(0, lift));
        titleLayout->addWidget(subtitle_, 0, Qt::AlignBottom);
    }
    stack()->addWidget(titleRow);

    for (const RunnerSnapshot& runner : busy) {
        // Dividers go between rows only: the first runner finds rows_ empty, so three runners get
        // two dividers.
        if (!rows_.empty())
            stack()->addWidget(new ui::Divider);
        const QString id = QString::fromStdString(runner.id);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("popover.busyRow.") + id);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(10);
        auto* detail = new TextView(text(RunnerStatusText::busyDetail(runner)), ui::textFont(12), Tone::secondary, TextView::Layout::truncateTail);
        detail->setObjectName(QStringLiteral("popover.busyDetail.") + id);
        layout->addWidget(ui::lineStack({ui::runnerName(runner, 14, QStringLiteral("busy."), true), detail}, 2), 1);
        layout->addSpacing(4);
        // Sparkline and timer start empty; showFigures gives them their first values at the end of
        // the constructor.
        auto* sparkline = new CPUSparklineView({}, std::nullopt);
        sparkline->setFixedSize(84, 26);
        sparkline->setObjectName(QStringLiteral("popover.sparkline.") + id);
        layout->addWidget(sparkline);
        auto* elapsed = new TextView({}, ui::textFont(17, QFont::Bold), Tone::primary);
        elapsed->setObjectName(QStringLiteral("popover.elapsed.") + id);
        elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(elapsed);
        stack()->addWidget(row);
        // Added in the order of the busy list, because showFigures finds a runner's row by its
        // index.
        rows_.push_back({sparkline, elapsed});
    }
    showFigures(viewModel);
}

std::vector<QString> BusySection::layoutKey(const PopoverViewModel::RunnerList& busy)
{
    std::vector<QString> key;
    // Each runner adds exactly three strings, so two runners give six and keys of different lists
    // cannot run together. CPU, memory and elapsed time are left out, since a change in them must
    // not force a rebuild.
    for (const RunnerSnapshot& runner : busy)
        key.insert(key.end(), {QString::fromStdString(runner.id), QString::fromStdString(runner.name),
                               text(RunnerStatusText::busyDetail(runner))});
    return key;
}

void BusySection::showFigures(PopoverViewModel& viewModel)
{
    const PopoverViewModel::RunnerList busy = viewModel.busyRunners();
    if (subtitle_)
        subtitle_->setText(text(RunnerStatusText::busyTotals(viewModel.busyCPUPercentTotal(), viewModel.busyMemoryBytesTotal())));
    // Measured again at each refresh over all busy runners, so when one timer grows longer the
    // whole column widens with it.
    const int timerWidth = timerColumnWidth(busy, viewModel.now());
    // The shorter length bounds the loop: with three rows and two busy runners, the third row is
    // left as it was.
    for (std::size_t index = 0; index < std::min(busy.size(), rows_.size()); ++index) {
        const RunnerSnapshot& runner = busy[index];
        rows_[index].sparkline->setValues(runner.cpuHistory, runner.cpuPercent);
        rows_[index].elapsed->setText(elapsedText(runner, viewModel.now()));
        rows_[index].elapsed->setFixedWidth(timerWidth);
    }
}

} // namespace corvane
