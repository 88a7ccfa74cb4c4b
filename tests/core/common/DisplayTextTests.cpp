/*
 * Checks both escaping modes of DisplayText against one table: oneLine also escapes line feed and
 * tab, while keepingLines leaves these two as they are.
 */
#include "common/DisplayText.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(DisplayText, EscapesWhatCouldBreakMoveOrReorderALine)
{
    struct Row {
        const char* name;
        std::string text;
        std::string oneLine;
        std::string keepingLines;
    };
    const Row rows[] = {
        {"plain text", "Busy · 3 min ✓ bäume", "Busy · 3 min ✓ bäume", "Busy · 3 min ✓ bäume"},
        {"line feed and tab", "CI / build\n\tx", "CI / build\\n\\tx", "CI / build\n\tx"},
        {"escape sequences", "evil\x1b[2J\x1b]0;title\x07", "evil\\x1b[2J\\x1b]0;title\\x07", "evil\\x1b[2J\\x1b]0;title\\x07"},
        {"carriage return and delete", "cr\rdel\x7f", "cr\\rdel\\x7f", "cr\\rdel\\x7f"},
        {"C1 control", "c1 \u009b31m", "c1 \\u009b31m", "c1 \\u009b31m"},
        {"bidirectional override", "name\u202egnp.exe", "name\\u202egnp.exe", "name\\u202egnp.exe"},
        {"bidirectional isolate", "a\u2066b\u2069", "a\\u2066b\\u2069", "a\\u2066b\\u2069"},
        {"line separator", "a\u2028b", "a\\u2028b", "a\\u2028b"},
        {"a byte that is not UTF-8", "bad \xff byte", "bad \\xff byte", "bad \\xff byte"},
        {"a cut sequence", "cut \xe2\x82", "cut \\xe2\\x82", "cut \\xe2\\x82"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DisplayText::oneLine(row.text), row.oneLine) << row.name;
        EXPECT_EQ(DisplayText::keepingLines(row.text), row.keepingLines) << row.name;
    }
}

} // namespace
} // namespace corvane
