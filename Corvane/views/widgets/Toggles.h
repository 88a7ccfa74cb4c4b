#pragma once

#include "views/widgets/ViewStyle.h"

#include <QAbstractButton>

namespace corvane::ui {

// A check box drawn in the popover's style, with an optional one-line label beside the box.
class CheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit CheckBox(const QString& label = {}, const QFont& labelFont = textFont(13), QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

// An on/off switch.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane::ui

namespace corvane::ui {

// A row led by a check box whose label is the rest of the row: a click anywhere on it toggles the box.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    // `label` sits beside the box, `trailing` (optional) at the far end; `boxAlignment` places the box.
    CheckRow(QWidget* label, QWidget* trailing, Qt::Alignment boxAlignment, QMargins padding, QWidget* parent = nullptr);

    CheckBox* checkBox() const { return box_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CheckBox* box_;
};

} // namespace corvane::ui
