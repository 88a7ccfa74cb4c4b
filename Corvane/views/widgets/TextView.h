#pragma once

#include "views/widgets/ViewStyle.h"

#include <QWidget>

namespace corvane::ui {

// A text in one font and one tone, drawn by itself so the tone follows the palette at every paint.
// One line (kept whole, or truncated in the middle or at the tail), or wrapped over several lines.
// Its accessible name is its text.
class TextView : public QWidget {
    Q_OBJECT
public:
    enum class Layout { oneLine, truncateMiddle, truncateTail, wrapped };

    TextView(const QString& text, const QFont& font, Tone tone, Layout layout = Layout::oneLine,
             QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    Tone tone() const { return tone_; }
    void setTone(Tone tone);
    // The tone at this percentage of its opacity.
    void setTonePercent(double percent);
    void setAlignment(Qt::Alignment alignment);
    // The text as drawn at the current width (truncated texts contain "…").
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return layout_ == Layout::wrapped; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textFlags() const;

    QString text_;
    Tone tone_;
    double tonePercent_ = 100;
    Layout layout_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace corvane::ui
