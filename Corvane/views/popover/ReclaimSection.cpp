// The reclaim section of the main popover and its calculating placeholder.
#include "views/popover/PopoverSections.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerOffers.h"
#include "views/popover/ReclaimBar.h"
#include "views/tooltip/DiskAgeTooltip.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

namespace corvane::PopoverSections {
namespace {

using ui::TextView;
using ui::Tone;

// Both the real section and its placeholder use this header; the object name is passed in so that
// their trailing texts can be told apart.
QWidget* header(const QString& trailing, const QString& trailingID)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TextView(QStringLiteral("Cache you can reclaim"), ui::textFont(13), Tone::secondary));
    layout->addStretch(1);
    auto* count = new TextView(trailing, ui::textFont(12), Tone::secondary);
    count->setObjectName(trailingID);
    layout->addWidget(count);
    return row;
}

// One legend entry: swatch, name, and the gigabytes in figures.
QWidget* legendEntry(QWidget* swatch, QWidget* name, QWidget* figure)
{
    auto* entry = new QWidget;
    auto* layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(swatch, 0, Qt::AlignVCenter);
    layout->addSpacing(6);
    // The name takes the spare width, so the figure ends at the right edge of its column and
    // figures line up below each other.
    layout->addWidget(name, 1);
    layout->addSpacing(6);
    layout->addWidget(figure);
    return entry;
}

// Gigabytes with one decimal and their unit; nothing for what rounds to "0.0".
QString legendFigure(std::int64_t bytes)
{
    // The test is on the formatted text, not on the bytes, so the rounding stays with the
    // formatter. An amount shown as "1.2" becomes "1.2 GB", while a small one that rounds to "0.0"
    // leaves the figure empty.
    const std::string number = RunnerFormatting::formatGigabytesNumber(bytes);
    return number == "0.0" ? QString() : QString::fromStdString(number + " GB");
}

// What the clean screen frees with its choices as they open (every runner, old logs kept).
std::int64_t reviewedCleanBytes(const PopoverViewModel::RunnerList& runners)
{
    std::int64_t total = 0;
    for (const RunnerSnapshot& runner : runners)
        total += RunnerOffers::inactiveCleanFreedBytes(runner, false);
    return total;
}

// The legend and its placeholder share this grid of two equally wide columns, so the entries keep
// their places when the real figures replace the placeholder. The caller must set it on a widget.
QGridLayout* legendGrid()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

// Builds one entry for each runner. The index decides the swatch colour, so the list must be the
// one given to ReclaimBar, in the same order, or the swatches would no longer match the segments.
QWidget* legend(const PopoverViewModel::RunnerList& runners, PopoverViewModel& viewModel, const QPalette& palette)
{
    auto* block = new QWidget;
    QGridLayout* grid = legendGrid();
    block->setLayout(grid);
    for (std::size_t index = 0; index < runners.size(); ++index) {
        const RunnerSnapshot& runner = runners[index];
        const QString name = ui::displayName(runner);
        auto* figure = new TextView(legendFigure(ReclaimBar::reclaimableBytes(runner)), ui::textFont(12), Tone::secondary);
        QWidget* entry = legendEntry(new ui::Swatch(ui::Swatch::Shape::roundedSquare, ReclaimBar::colorOf(runner, index, palette), 8),
                                     new TextView(name, ui::textFont(12), Tone::primary, TextView::Layout::truncateMiddle), figure);
        entry->setObjectName(QStringLiteral("popover.legend.") + QString::fromStdString(runner.id));
        // The bar attaches a tooltip for the same runner under "bar.", so the prefix here keeps
        // the two identifiers distinct.
        attachRunnerTooltip(entry, diskAgeTooltip(runner, viewModel, name),
                            QStringLiteral("legend.") + QString::fromStdString(runner.id), true);
        // Entries fill the rows from left to right: the fifth runner, index 4, goes to row 2,
        // column 0.
        grid->addWidget(entry, static_cast<int>(index / 2), static_cast<int>(index % 2));
    }
    return block;
}

// The placeholder's plain bar: primary at 8 percent, 4-point corners.
class PlainBar : public QWidget {
public:
    // Taking the height from ReclaimBar keeps the placeholder's bar as tall as the real one.
    PlainBar() { setFixedHeight(ReclaimBar::height); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(Tone::primary, 8, palette()));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

} // namespace

// Reads the runner list once and hands the same copy to the count, the bar, the legend and the
// button's figure, so they all describe the same runners. The large total is asked of the view
// model separately.
QWidget* reclaimSection(PopoverViewModel& viewModel)
{
    const PopoverViewModel::RunnerList runners = viewModel.cleanableInactiveRunners();
    const std::int64_t total = viewModel.reclaimableBytesTotal();
    const QString totalText = QString::fromStdString(RunnerFormatting::formatSize(total));
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(14, 14, 14, 14), 10);
    card->setObjectName(QStringLiteral("popover.reclaimSection"));
    card->stack()->addWidget(header(QStringLiteral("%1 inactive runner%2").arg(runners.size()).arg(plural(runners.size())),
                                    QStringLiteral("popover.reclaimCount")));
    auto* totalView = new TextView(totalText, ui::textFont(26, QFont::Bold), Tone::primary);
    totalView->setObjectName(QStringLiteral("popover.reclaimTotal"));
    card->stack()->addWidget(totalView);
    card->stack()->addWidget(new ReclaimBar(runners, viewModel));
    // The legend's widgets are not in the card yet, so the card's palette is passed in for the
    // swatch colours.
    card->stack()->addWidget(legend(runners, viewModel, card->palette()));
    // This sum follows the clean screen's opening choices and is worked out apart from the total
    // above, so the button may show a different figure.
    const QString reviewed = QString::fromStdString(RunnerFormatting::formatSize(reviewedCleanBytes(runners)));
    auto* review = new ui::Button(QStringLiteral("Review and clean ") + reviewed, ui::Button::Kind::bordered,
                                  ui::Button::Size::large);
    review->setFullWidth(true);
    review->setObjectName(QStringLiteral("popover.reviewAndClean"));
    // The click cleans nothing; it opens the confirmation screen.
    QObject::connect(review, &QPushButton::clicked, &viewModel,
                     [&viewModel] { viewModel.setScreen(PopoverViewModel::Screen::cleanInactiveConfirm()); });
    card->stack()->addWidget(review);
    return card;
}

// Mirrors the real section's card, margins, fonts and legend grid, so that little moves when the
// figures arrive. The amounts and names in it are fixed samples, not measurements.
QWidget* calculatingPlaceholder()
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(14, 14, 14, 14), 10);
    card->setObjectName(QStringLiteral("popover.reclaimPlaceholder"));
    // Tells assistive tools what the card stands for, since its sample texts carry no real
    // information.
    card->setAccessibleName(QStringLiteral("Calculating reclaimable cache"));
    card->stack()->addWidget(header(QStringLiteral("Calculating"), QStringLiteral("popover.reclaimCalculating")));
    card->stack()->addWidget(new ui::RedactedText(QStringLiteral("14.7 GB"), ui::textFont(26, QFont::Bold)));
    card->stack()->addWidget(new PlainBar);
    auto* block = new QWidget;
    QGridLayout* grid = legendGrid();
    block->setLayout(grid);
    // Four entries fill two rows of two, whatever the real number of runners: index 3 goes to row
    // 1, column 1.
    for (int index = 0; index < 4; ++index) {
        // legendEntry stretches the name across its column. The wrapper takes that width and its
        // trailing stretch fills the rest, so the redacted name itself is not pulled wide.
        auto* name = new QWidget;
        auto* nameLayout = new QHBoxLayout(name);
        nameLayout->setContentsMargins(0, 0, 0, 0);
        nameLayout->addWidget(new ui::RedactedText(QStringLiteral("runner-name"), ui::textFont(12)));
        nameLayout->addStretch(1);
        grid->addWidget(legendEntry(new ui::Swatch(ui::Swatch::Shape::roundedSquare, Tone::primary, 12, 8), name,
                                    new ui::RedactedText(QStringLiteral("1.2"), ui::textFont(12))),
                        index / 2, index % 2);
    }
    card->stack()->addWidget(block);
    return card;
}

} // namespace corvane::PopoverSections
