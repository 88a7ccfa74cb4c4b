#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace corvane {

// Which runner tooltip bubble shows: the element under the pointer, else the one pinned by a click.
// Owned by the popover root and found by every element below it (see `find`). It also carries the
// upward channel: elements on screen publish themselves, and the root's overlay asks for the one
// whose bubble shows.
class RunnerTooltipState : public QObject {
    Q_OBJECT
public:
    using OptionalID = std::optional<QString>;

    // What an element on screen publishes: the bubble text and the element, whose bounds the
    // overlay converts into its own coordinates.
    struct Payload {
        QString text;
        QPointer<QWidget> element;
    };

    explicit RunnerTooltipState(QObject* parent = nullptr) : QObject(parent) {}

    const OptionalID& hoveredID() const { return hoveredID_; }
    const OptionalID& tappedID() const { return tappedID_; }
    // Hovering wins over a pin.
    OptionalID shownID() const { return hoveredID_ ? hoveredID_ : tappedID_; }

    void hoverChanged(const QString& id, bool isHovering);
    void toggleTapped(const QString& id);
    // Clears the id from both fields; no id clears both.
    void clear(const OptionalID& id);

    // An element with this id is on screen (`key` names the publisher).
    void publish(const void* key, const QString& id, const QString& text, QWidget* element);
    // The element left the screen. Once the current render is over, its id is cleared unless another
    // element with the same id took its place, so a bubble never outlives its element but survives
    // a re-render of the same element.
    void withdraw(const void* key);
    // The payload for the shown id: the last publisher of that id; none when nothing shows.
    std::optional<Payload> payload() const;

    // Makes `state` the one found from `root` and everything below it.
    static void install(QWidget* root, RunnerTooltipState* state);
    // The state of the nearest ancestor (or `widget` itself) that has one installed.
    static RunnerTooltipState* find(const QWidget* widget);

signals:
    // The shown bubble may have changed: an id or the published elements changed.
    void changed();

private:
    struct Entry {
        const void* key;
        QString id;
        QString text;
        QPointer<QWidget> element;
    };

    bool isPublished(const QString& id) const;
    void setHovered(const OptionalID& id);
    void setTapped(const OptionalID& id);

    OptionalID hoveredID_;
    OptionalID tappedID_;
    std::vector<Entry> entries_;
};

} // namespace corvane
