/*
 * Connects one element to the tooltip state above it through an event filter. Showing and hiding
 * publish and withdraw the element, while pointer events report hover and clicks under its id. The
 * text is read from the provider before it is published, so the state gets a current string.
 */
#include "views/tooltip/RunnerTooltipAttachment.h"

#include "views/tooltip/RunnerTooltipState.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace corvane {

RunnerTooltipAttachment* RunnerTooltipAttachment::attach(QWidget* element, const QString& text, const QString& id,
                                                         bool allowTap)
{
    return new RunnerTooltipAttachment(element, [text] { return text; }, id, allowTap);
}

RunnerTooltipAttachment* RunnerTooltipAttachment::attach(QWidget* element, TextProvider text, const QString& id,
                                                         bool allowTap)
{
    return new RunnerTooltipAttachment(element, std::move(text), id, allowTap);
}

RunnerTooltipAttachment::RunnerTooltipAttachment(QWidget* element, TextProvider text, const QString& id, bool allowTap)
    : QObject(element), element_(element), provider_(std::move(text)), id_(id), allowTap_(allowTap)
{
    // The text must be read before publishing, which sends text_. An element that is already
    // visible gets no Show event to trigger this, so it is published at once.
    readText();
    element->installEventFilter(this);
    if (element->isVisible())
        publish();
}

bool RunnerTooltipAttachment::readText()
{
    QString text = provider_();
    if (text == text_)
        return false;
    text_ = std::move(text);
    element_->setToolTip(text_);
    element_->setAccessibleDescription(text_);
    return true;
}

// Runs while the element, its parent, is being destroyed, so withdraw relies on the cached state_
// and does not search from element_.
RunnerTooltipAttachment::~RunnerTooltipAttachment() { withdraw(); }

// Looked up on first need, since the element may not yet sit below the root when attached. A
// failed search is not remembered and is tried again on the next call.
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
        readText();
        publish();
        break;
    case QEvent::Hide:
        withdraw();
        break;
    case QEvent::Enter:
        // Publishing comes before the fall-through to hoverChanged, so the bubble opens with the
        // new text. An unchanged text needs no new entry.
        if (readText() && element_->isVisible())
            publish();
        [[fallthrough]];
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
    // Events pass on to the element, so its own clicks and hover effects keep working.
    return false;
}

} // namespace corvane
