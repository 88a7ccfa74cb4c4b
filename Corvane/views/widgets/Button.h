#pragma once

#include "views/widgets/ViewStyle.h"

#include <QPushButton>

namespace corvane::ui {

// A push button drawn in the popover's own style. It is never a default button, so Return alone
// never presses it.
class Button : public QPushButton {
    Q_OBJECT
public:
    enum class Kind {
        prominent, // filled with the tint, white text
        bordered,  // a light fill, text in the tint (primary when the tint is primary)
        plain,     // text only
    };
    enum class Size { small, regular, large };

    Button(const QString& text, Kind kind, Size size, Tone tint = Tone::primary, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    Tone tint() const { return tint_; }
    void setTint(Tone tint);
    // Plain buttons: the text's font and tone.
    void setTextStyle(const QFont& font, Tone tone);
    // A glyph drawn instead of (or, for the menu chevron, after) the text.
    void setGlyph(const QString& name, int pointSize);
    void setShowsMenuIndicator(bool shows);
    // Fills the width it is given.
    void setFullWidth(bool full);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint().boundedTo(QSize(40, sizeHint().height())); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QColor fillColor() const;
    QColor textColor() const;
    int height() const;

    Kind kind_;
    Size size_;
    Tone tint_;
    Tone textTone_ = Tone::primary;
    QString glyph_;
    int glyphSize_ = 0;
    bool menuIndicator_ = false;
    bool keyboardFocus_ = false;
};

} // namespace corvane::ui
