/*
 * Measures and paints a text that is kept whole on one line, shortened, or wrapped.
 * displayedText() yields the string to draw and textFlags() the way to draw it; the wrapped height
 * and the painting both use this pair, so the reserved space matches what is drawn. A new text
 * renews the geometry, while tone and alignment need only a repaint.
 */
#include "views/widgets/TextView.h"

#include <QPainter>

#include <vector>

namespace corvane::ui {
namespace {

constexpr int wrappedPreferredWidth = 320;

// The longest tail of a sentence, or of a part between " · ", whose words stay on one line.
constexpr int keptTailLength = 18;
constexpr QChar noBreakSpace(0x00A0);

// A wrapped text never strands the last word or two of a sentence or part on a line of their own:
// "Can't be undone", "from this Mac" and "until it is back." stay together.
QString keptTogether(QString text)
{
    static const QString separator = QStringLiteral(" · ");
    std::vector<qsizetype> ends;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool sentenceEnd = text[i] == QLatin1Char('.') && (i + 1 == text.size() || text[i + 1] == QLatin1Char(' '));
        // Each entry in ends is the index just past a part: after a full stop that a space or the
        // end follows, or at the space that opens a separator. The dot in "1.5" ends nothing.
        if (sentenceEnd || text.mid(i + 1, separator.size()) == separator)
            ends.push_back(i + 1);
    }
    ends.push_back(text.size());
    qsizetype partStart = 0;
    for (qsizetype end : ends) {
        // The tail begins after the first space from which the rest fits; its inner spaces hold.
        qsizetype tailStart = -1;
        // Walks back over the spaces while the tail stays short enough. In "Paused until it is
        // back." end is 24 and the spaces at 18, 15, 12 and 6 all qualify, 24 - 6 being exactly
        // 18, so tailStart ends at 6 and the line can break only after "Paused".
        for (qsizetype space = text.lastIndexOf(QLatin1Char(' '), end - 1); space > partStart && end - space <= keptTailLength;
             space = text.lastIndexOf(QLatin1Char(' '), space - 1)) {
            if (text.mid(space - 1, separator.size()) == separator || text.mid(space, separator.size()) == separator)
                break;
            tailStart = space;
        }
        // One character replaces another, so the positions in ends stay valid.
        for (qsizetype i = tailStart + 1; tailStart >= 0 && i < end; ++i)
            if (text[i] == QLatin1Char(' '))
                text[i] = noBreakSpace;
        partStart = end;
    }
    return text;
}

// Large text (24 pixels, or 19 bold) may stand out less than body text.
double textContrastFor(const QFont& font)
{
    // A font sized in points reports a pixel size of -1 and counts as body text; textFont() sets
    // pixels. DemiBold already counts as bold.
    const bool large = font.pixelSize() >= 24 || (font.pixelSize() >= 19 && font.weight() >= QFont::DemiBold);
    return large ? glyphContrast : textContrast;
}

} // namespace

TextView::TextView(const QString& text, const QFont& font, Tone tone, Layout layout, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), layout_(layout)
{
    setFont(font);
    setAccessibleName(text);
    const bool shrinks = layout != Layout::oneLine;
    QSizePolicy policy(shrinks ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(layout == Layout::wrapped);
    setSizePolicy(policy);
}

void TextView::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextView::setTone(Tone tone)
{
    tone_ = tone;
    update();
}

void TextView::setTonePercent(double percent)
{
    tonePercent_ = percent;
    update();
}

void TextView::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

int TextView::textFlags() const
{
    return static_cast<int>(alignment_) | (layout_ == Layout::wrapped ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QString TextView::displayedText() const
{
    const QFontMetrics metrics(font());
    switch (layout_) {
    case Layout::truncateMiddle:
        return metrics.elidedText(text_, Qt::ElideMiddle, contentsRect().width());
    case Layout::truncateTail:
        return metrics.elidedText(text_, Qt::ElideRight, contentsRect().width());
    case Layout::wrapped:
        return keptTogether(text_);
    case Layout::oneLine:
        break;
    }
    return text_;
}

QSize TextView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int fullWidth = metrics.horizontalAdvance(text_) + 1 + margins.left() + margins.right();
    if (layout_ == Layout::wrapped) {
        // Without margins, an advance of 200 gives a width of 201, while one of 500 gives 320 and
        // the height of the wrapped lines.
        const int width = std::min(fullWidth, wrappedPreferredWidth);
        return {width, heightForWidth(width)};
    }
    return {fullWidth, metrics.height() + margins.top() + margins.bottom()};
}

QSize TextView::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    if (layout_ == Layout::oneLine)
        return sizeHint();
    if (layout_ == Layout::wrapped)
        return {metrics.averageCharWidth() * 8, metrics.height()};
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("ab…yz"))), metrics.height()};
}

int TextView::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int vertical = margins.top() + margins.bottom();
    if (layout_ != Layout::wrapped)
        return metrics.height() + vertical;
    const int textWidth = std::max(width - margins.left() - margins.right(), 1);
    // The very tall rectangle leaves the height free to follow the wrapping. For a wrapped text
    // displayedText() does not depend on the current width, so any width can be tried before the
    // widget has it.
    return metrics.boundingRect(QRect(0, 0, textWidth, 100000), textFlags(), displayedText()).height() + vertical;
}

void TextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // Legibility has the last word: a tone faded by tonePercent_ is made stronger again where it
    // would miss the required contrast.
    painter.setPen(legible(color(tone_, tonePercent_, palette()), palette(), textContrastFor(font())));
    painter.drawText(contentsRect(), textFlags(), displayedText());
}

} // namespace corvane::ui
