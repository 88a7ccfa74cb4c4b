/*
 * Decodes the text to UTF-16 and replaces control units in place; none of them is a surrogate, so
 * characters stored as pairs stay whole.
 */
#include "TerminalText.h"

#include <QString>

namespace corvane::ctl {

std::string terminalSafe(const std::string& text)
{
    QString safe = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : safe) {
        const char16_t unit = c.unicode();
        const bool control = unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
        if (control && unit != u'\n' && unit != u'\t')
            c = QChar::ReplacementCharacter;
    }
    return safe.toStdString();
}

} // namespace corvane::ctl
