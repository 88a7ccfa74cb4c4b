/*
 * Tracks the hovered and the pinned id along with a list of the elements on screen that can show a
 * bubble. Attachments feed both, and each change that may affect the bubble emits changed, after
 * which a listener asks for payload. Removing an entry leaves its id alone until the event loop
 * runs again, so an element rebuilt under the same id keeps its bubble.
 */
#include "views/tooltip/RunnerTooltipState.h"

#include <QTimer>

#include <algorithm>

namespace corvane {
namespace {

constexpr const char* stateProperty = "corvaneRunnerTooltipState";

} // namespace

void RunnerTooltipState::setHovered(const OptionalID& id)
{
    if (hoveredID_ == id)
        return;
    hoveredID_ = id;
    emit changed();
}

void RunnerTooltipState::setTapped(const OptionalID& id)
{
    if (tappedID_ == id)
        return;
    tappedID_ = id;
    emit changed();
}

void RunnerTooltipState::hoverChanged(const QString& id, bool isHovering)
{
    if (isHovering) {
        setHovered(id);
        return;
    }
    // A leave counts only for its own id: if B is already hovered, a late leave from A changes
    // nothing there. Leaving also drops the element's pin.
    if (hoveredID_ == id)
        setHovered(std::nullopt);
    if (tappedID_ == id)
        setTapped(std::nullopt);
}

void RunnerTooltipState::toggleTapped(const QString& id)
{
    setTapped(tappedID_ == id ? OptionalID() : OptionalID(id));
}

void RunnerTooltipState::clear(const OptionalID& id)
{
    if (!id || hoveredID_ == id)
        setHovered(std::nullopt);
    if (!id || tappedID_ == id)
        setTapped(std::nullopt);
}

void RunnerTooltipState::publish(const void* key, const QString& id, const QString& text, QWidget* element)
{
    // Removing the old entry keeps one per key and puts the new one last, where payload looks
    // first. The delayed check this starts finds the id published again and clears nothing.
    withdraw(key);
    entries_.push_back({key, id, text, element});
    if (shownID() == id)
        emit changed();
}

void RunnerTooltipState::withdraw(const void* key)
{
    auto found = std::find_if(entries_.begin(), entries_.end(), [key](const Entry& entry) { return entry.key == key; });
    if (found == entries_.end())
        return;
    // Copied because erasing destroys the entry, while the id is still needed below and in the
    // delayed check.
    const QString id = found->id;
    entries_.erase(found);
    if (shownID() == id)
        emit changed();
    QTimer::singleShot(0, this, [this, id] {
        if (!isPublished(id))
            clear(id);
    });
}

bool RunnerTooltipState::isPublished(const QString& id) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.id == id && entry.element; });
}

std::optional<RunnerTooltipState::Payload> RunnerTooltipState::payload() const
{
    const OptionalID id = shownID();
    if (!id)
        return std::nullopt;
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->id == *id && entry->element)
            return Payload{entry->text, entry->element};
    return std::nullopt;
}

void RunnerTooltipState::install(QWidget* root, RunnerTooltipState* state)
{
    root->setProperty(stateProperty, QVariant::fromValue(static_cast<QObject*>(state)));
}

RunnerTooltipState* RunnerTooltipState::find(const QWidget* widget)
{
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        const QVariant value = current->property(stateProperty);
        // The nearest property ends the search, even if it holds null. It stores a plain pointer,
        // so the state must outlive the lookups made below its root.
        if (value.isValid())
            return qobject_cast<RunnerTooltipState*>(value.value<QObject*>());
    }
    return nullptr;
}

} // namespace corvane
