/*
 * Keeps a layer stretched over the root and moves the single bubble to whichever element the state
 * reports. The state's changed signal and the root's size or layout events both end in refresh,
 * which reads the payload anew instead of keeping a target.
 */
#include "views/tooltip/RunnerTooltipOverlay.h"

#include "views/tooltip/RunnerTooltipBubble.h"
#include "views/tooltip/RunnerTooltipState.h"

#include <QEvent>

namespace corvane {

RunnerTooltipOverlay::RunnerTooltipOverlay(RunnerTooltipState* state, QWidget* root)
    : QWidget(root), state_(state), bubble_(new RunnerTooltipBubble(this))
{
    setObjectName(QStringLiteral("popover.tooltipLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(root->rect());
    root->installEventFilter(this);
    connect(state, &RunnerTooltipState::changed, this, &RunnerTooltipOverlay::refresh);
}

void RunnerTooltipOverlay::refresh()
{
    const auto payload = state_ ? state_->payload() : std::nullopt;
    if (!payload || !payload->element || !payload->element->isVisible()) {
        bubble_->hide();
        return;
    }
    QWidget* element = payload->element;
    // mapTo needs the root to be an ancestor of the element. Its result fits the overlay as well,
    // because the overlay covers the root from the same origin.
    const QRectF target(element->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(element->size()));
    // place measures the current text, so the text has to be set first.
    bubble_->setText(payload->text);
    bubble_->place(target, QSizeF(size()));
    raise();
    bubble_->show();
}

bool RunnerTooltipOverlay::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        setGeometry(parentWidget()->rect());
        raise();
        // Elements move only once the root's layout has run, after this event.
        QMetaObject::invokeMethod(this, &RunnerTooltipOverlay::refresh, Qt::QueuedConnection);
    }
    return false;
}

} // namespace corvane
