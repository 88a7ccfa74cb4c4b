#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace corvane {

// The bubble of a runner tooltip: its text at its natural size on a translucent rounded plate with
// a fine outline and a soft shadow. It takes no pointer events, so it never steals hover.
class RunnerTooltipBubble : public QWidget {
    Q_OBJECT
public:
    explicit RunnerTooltipBubble(QWidget* parent = nullptr);

    // Where the bubble's centre goes for an element at `targetRect` in a container of
    // `containerSize`: above the element when there is room, else below; horizontally over the
    // element, kept 8 points from both edges, pinned to the left margin when wider than the container.
    static QPointF center(QSizeF bubbleSize, QRectF targetRect, QSizeF containerSize);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The size of the plate (the widget is larger by the shadow's margin).
    QSize bubbleSize() const;
    // The plate's rectangle in the parent's coordinates.
    QRect bubbleGeometry() const;
    // Positions the bubble for an element at `targetRect` of the parent.
    void place(QRectF targetRect, QSizeF containerSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace corvane
