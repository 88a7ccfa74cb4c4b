// The busy section of the main popover: the jobs running, with CPU trend and elapsed time.
#include "views/popover/PopoverSections.h"

#include "state/RunnerFormatting.h"
#include "views/CPUSparklineView.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"

#include <QHBoxLayout>

#include <algorithm>

namespace corvane::PopoverSections {
namespace {

using ui::TextView;
using ui::Tone;

QWidget* titleRow(PopoverViewModel& viewModel, std::size_t busyCount)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new TextView(busyTitle(busyCount), ui::textFont(busyCount == 0 ? 15 : 20, QFont::Bold), Tone::primary);
    title->setObjectName(QStringLiteral("popover.busyTitle"));
    layout->addWidget(title, 0, Qt::AlignBottom);
    layout->addStretch(1);
    if (busyCount > 0) {
        const std::string text = RunnerFormatting::formatCPUPercent(viewModel.busyCPUPercentTotal()) + " CPU · "
            + RunnerFormatting::formatSize(static_cast<std::int64_t>(viewModel.busyMemoryBytesTotal()));
        auto* subtitle = new TextView(QString::fromStdString(text), ui::textFont(12), Tone::secondary);
        subtitle->setObjectName(QStringLiteral("popover.busySubtitle"));
        // Bottoms aligned, the subtitle lifted by the difference of the descents: one baseline.
        const int lift = QFontMetrics(title->font()).descent() - QFontMetrics(subtitle->font()).descent();
        subtitle->setContentsMargins(0, 0, 0, std::max(0, lift));
        layout->addWidget(subtitle, 0, Qt::AlignBottom);
    }
    return row;
}

// The timers share one column: as wide as the widest of them, at least 52 points.
int timerColumnWidth(const PopoverViewModel::RunnerList& busy, Date now)
{
    const QFontMetrics metrics(ui::textFont(17, QFont::Bold));
    int width = 52;
    for (const RunnerSnapshot& runner : busy)
        width = std::max(width, metrics.horizontalAdvance(elapsedText(runner, now)) + 1);
    return width;
}

QWidget* busyRow(const RunnerSnapshot& runner, Date now, int timerWidth)
{
    const QString id = QString::fromStdString(runner.id);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("popover.busyRow.") + id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto* detail = new TextView(busyDetail(runner), ui::textFont(12), Tone::secondary, TextView::Layout::truncateTail);
    detail->setObjectName(QStringLiteral("popover.busyDetail.") + id);
    layout->addWidget(ui::lineStack({ui::runnerName(runner, 14, QStringLiteral("busy."), true), detail}, 2), 1);
    layout->addSpacing(4);
    auto* sparkline = new CPUSparklineView(runner.cpuHistory, runner.cpuPercent);
    sparkline->setFixedSize(84, 26);
    sparkline->setObjectName(QStringLiteral("popover.sparkline.") + id);
    layout->addWidget(sparkline);
    auto* elapsed = new TextView(elapsedText(runner, now), ui::textFont(17, QFont::Bold), Tone::primary);
    elapsed->setObjectName(QStringLiteral("popover.elapsed.") + id);
    elapsed->setFixedWidth(timerWidth);
    elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(elapsed);
    return row;
}

} // namespace

QString busyTitle(std::size_t count)
{
    if (count == 0)
        return QStringLiteral("No jobs running");
    if (count == 1)
        return QStringLiteral("1 job running");
    return QStringLiteral("%1 jobs running").arg(count);
}

QString busyDetail(const RunnerSnapshot& runner)
{
    if (runner.jobTitle)
        return QString::fromStdString(*runner.jobTitle);
    if (runner.repoSlug)
        return QString::fromStdString(runner.repoSlug->fullName());
    return QStringLiteral("Running job");
}

QString elapsedText(const RunnerSnapshot& runner, Date now)
{
    const std::optional<Date> since = runner.localState.busySince();
    const double seconds = since ? std::max(0.0, secondsBetween(*since, now)) : 0.0;
    return QString::fromStdString(RunnerFormatting::formatTimer(seconds));
}

QWidget* busySection(PopoverViewModel& viewModel)
{
    const PopoverViewModel::RunnerList busy = viewModel.busyRunners();
    auto* card = new ui::Card(ui::CardLook::busy(), QMargins(14, 14, 14, 14), 8);
    card->setObjectName(QStringLiteral("popover.busySection"));
    card->stack()->addWidget(titleRow(viewModel, busy.size()));
    const int timerWidth = timerColumnWidth(busy, viewModel.now());
    for (std::size_t index = 0; index < busy.size(); ++index) {
        if (index > 0)
            card->stack()->addWidget(new ui::Divider);
        card->stack()->addWidget(busyRow(busy[index], viewModel.now(), timerWidth));
    }
    return card;
}

} // namespace corvane::PopoverSections
