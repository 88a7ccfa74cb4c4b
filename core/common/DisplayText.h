#pragma once

#include <string>
#include <string_view>

// Text from outside (runner names, job titles, messages) made safe to show: nothing in it can
// break a line, move the cursor or reorder what is read around it. What would is shown escaped,
// so the user still sees that it is there: "\n", "\t", "\r", "\x1b", "\u202e"; a byte that is not
// UTF-8 as "\xff".
namespace corvane::DisplayText {

// Whether a code point can break a line, move the cursor or reorder what is read around it: the
// control characters (U+0000–U+001F, DEL, U+0080–U+009F), the line and paragraph separators and
// the bidirectional controls. Every rule that keeps such text off a screen asks here.
bool isUnsafeToShow(char32_t codePoint);

// One line: every control character (line feed and tab included), the line and paragraph
// separators and the bidirectional controls (U+202A–U+202E, U+2066–U+2069) escaped.
std::string oneLine(std::string_view text);

// The same, but line feeds and tabs kept: for a text laid out over lines, such as a whole screen.
std::string keepingLines(std::string_view text);

} // namespace corvane::DisplayText
