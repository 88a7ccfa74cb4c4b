/*
 * Replaces unsafe code points and broken UTF-8 with visible escapes. oneLine and keepingLines both
 * run escaped, which decodes one code point at a time, asks isUnsafeToShow about it, and either
 * copies its original bytes or appends an escape.
 */
#include "common/DisplayText.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

namespace corvane::DisplayText {
namespace {

void appendCode(std::string& out, const char* format, unsigned value)
{
    char code[12];
    std::snprintf(code, sizeof code, format, value);
    out += code;
}

void appendEscape(std::string& out, UChar32 c)
{
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    appendCode(out, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
}

std::string escaped(std::string_view text, bool keepLines)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out;
    out.reserve(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past what it read and makes c negative for malformed bytes, so start up
        // to i is exactly the span to escape or copy.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            // Each byte of a broken sequence shows as itself.
            for (std::int32_t b = start; b < i; ++b)
                appendCode(out, "\\x%02x", bytes[b]);
        } else if (isUnsafeToShow(static_cast<char32_t>(c)) && !(keepLines && (c == '\n' || c == '\t'))) {
            appendEscape(out, c);
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

} // namespace

bool isUnsafeToShow(char32_t c)
{
    const bool bidirectionalControl = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || bidirectionalControl;
}

std::string oneLine(std::string_view text) { return escaped(text, false); }

std::string keepingLines(std::string_view text) { return escaped(text, true); }

} // namespace corvane::DisplayText
