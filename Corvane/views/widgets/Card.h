#pragma once

#include "views/widgets/ViewStyle.h"

#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>

namespace corvane::ui {

// How a card is filled and outlined; opacities in percent of the named colour. A fill whose top and
// bottom differ is a vertical gradient.
struct CardLook {
    Tone fill = Tone::primary;
    double fillTopPercent = 5;
    double fillBottomPercent = 5;
    Tone outline = Tone::primary;
    double outlinePercent = 8;
    int cornerRadius = 16;

    static CardLook standard() { return {}; }
    static CardLook banner(bool isError = false);
    static CardLook busy() { return {Tone::blue, 22, 6, Tone::blue, 25, 16}; }
    static CardLook tinted(Tone tone) { return {tone, 9, 9, tone, 30, 16}; }
    static CardLook whatHappens() { return {Tone::blue, 6, 6, Tone::blue, 25, 16}; }
};

// A rounded block with a 1-point outline that holds a vertical stack of its own.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(const CardLook& look, QMargins padding, int spacing, QWidget* parent = nullptr);

    QVBoxLayout* stack() const { return stack_; }
    const CardLook& look() const { return look_; }
    void setLook(const CardLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardLook look_;
    QVBoxLayout* stack_;
};

} // namespace corvane::ui
