#include "views/tooltip/RunnerTooltipAttachment.h"

#include "views/tooltip/RunnerTooltipState.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace corvane {

RunnerTooltipAttachment* RunnerTooltipAttachment::attach(QWidget* element, const QString& text, const QString& id,
                                                         bool allowTap)
{
    return new RunnerTooltipAttachment(element, text, id, allowTap);
}

RunnerTooltipAttachment::RunnerTooltipAttachment(QWidget* element, const QString& text, const QString& id, bool allowTap)
    : QObject(element), element_(element), text_(text), id_(id), allowTap_(allowTap)
{
    element->setToolTip(text);
    element->setAccessibleDescription(text);
    element->installEventFilter(this);
    if (element->isVisible())
        publish();
}

RunnerTooltipAttachment::~RunnerTooltipAttachment() { withdraw(); }

RunnerTooltipState* RunnerTooltipAttachment::state()
{
    if (!state_)
        state_ = RunnerTooltipState::find(element_);
    return state_;
}

void RunnerTooltipAttachment::publish()
{
    if (RunnerTooltipState* found = state())
        found->publish(this, id_, text_, element_);
}

void RunnerTooltipAttachment::withdraw()
{
    if (state_)
        state_->withdraw(this);
}

bool RunnerTooltipAttachment::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        publish();
        break;
    case QEvent::Hide:
        withdraw();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        if (RunnerTooltipState* found = state())
            found->hoverChanged(id_, event->type() == QEvent::Enter);
        break;
    case QEvent::MouseButtonRelease:
        if (allowTap_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            if (RunnerTooltipState* found = state())
                found->toggleTapped(id_);
        break;
    case QEvent::ToolTip:
        // The bubble already shows the text; the system tip would show it a second time.
        return state() != nullptr;
    default:
        break;
    }
    return false;
}

} // namespace corvane
