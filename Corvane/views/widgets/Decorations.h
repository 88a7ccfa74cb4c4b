#pragma once

#include "views/widgets/ViewStyle.h"

#include <QTimer>
#include <QWidget>

namespace corvane::ui {

// A thin horizontal separator line.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One of our glyphs at a fixed size in a tone of the palette.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(const QString& name, Tone tone, int pointSize, QWidget* parent = nullptr);

    QString glyphName() const { return name_; }
    Tone tone() const { return tone_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    Tone tone_;
    int size_;
};

// A small indeterminate progress spinner; it turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

// A redacted placeholder: a rounded block the size `sample` would take in `font`.
class RedactedText : public QWidget {
    Q_OBJECT
public:
    RedactedText(const QString& sample, const QFont& font, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString sample_;
};

// A filled (or, as a ring, outlined) circle or rounded square in one colour.
class Swatch : public QWidget {
    Q_OBJECT
public:
    enum class Shape { circle, ring, roundedSquare };

    Swatch(Shape shape, QColor fixedColor, int size, QWidget* parent = nullptr);
    Swatch(Shape shape, Tone tone, double percent, int size, QWidget* parent = nullptr);

    Shape shape() const { return shape_; }
    QColor fillColor() const;
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    QColor fixed_;
    Tone tone_ = Tone::primary;
    double percent_ = 100;
    int size_;
};

// A round badge with a number in it, for numbered steps.
class StepBadge : public QWidget {
    Q_OBJECT
public:
    StepBadge(int number, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
};

} // namespace corvane::ui
