/*
 * Builds the label that shows a runner's name on one line with its tooltip, and a margin-free
 * column for such lines.
 */
#include "views/widgets/RunnerName.h"

#include "common/DisplayText.h"
#include "views/tooltip/RunnerTooltipAttachment.h"
#include "views/widgets/TextView.h"

#include <QVBoxLayout>

namespace corvane::ui {

QString displayName(const RunnerSnapshot& runner)
{
    return QString::fromStdString(DisplayText::oneLine(runner.name));
}

TextView* runnerName(const RunnerSnapshot& runner, int pointSize, const QString& tooltipPrefix, bool allowTap)
{
    const QString name = displayName(runner);
    // Cut at the end when it must be: the full name is in the tooltip.
    auto* view = new TextView(name, textFont(pointSize, QFont::DemiBold), Tone::primary, TextView::Layout::truncateTail);
    attachRunnerTooltip(view, name, tooltipPrefix + QString::fromStdString(runner.id), allowTap);
    return view;
}

QWidget* lineStack(std::initializer_list<QWidget*> lines, int spacing)
{
    // Created without a parent, so the caller must place it in a layout or give it one; the lines
    // become its children when added to the stack.
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    for (QWidget* line : lines)
        stack->addWidget(line);
    return block;
}

} // namespace corvane::ui
