#include "TerminalText.h"
#include "TextTable.h"

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

TEST(TextTableTest, AlignsColumnsByCharactersAndDropsTrailingBlanks)
{
    const std::string table = layOutTable({{"NAME", "STATUS", "SIZE"}, {"bäume", "Busy · 3 min", ""}, {"a", "Idle", "12 MB"}}, "  ");
    EXPECT_EQ(table, "  NAME   STATUS        SIZE\n"
                     "  bäume  Busy · 3 min\n"
                     "  a      Idle          12 MB\n");
}

TEST(TextTableTest, NoRowsIsNoText)
{
    EXPECT_EQ(layOutTable({}), "");
}

TEST(TerminalTextTest, ReplacesControlSequencesAndBrokenBytesButKeepsLinesAndText)
{
    struct Row {
        std::string text;
        std::string safe;
    };
    const Row rows[] = {
        {"CI / build\n\tx", "CI / build\n\tx"},
        {"Busy · 3 min ✓", "Busy · 3 min ✓"},
        {"evil\x1b[2J\x1b]0;title\x07", "evil\uFFFD[2J\uFFFD]0;title\uFFFD"},
        {"cr\rdel\x7f", "cr\uFFFDdel\uFFFD"},
        {"c1 \u009b31m", "c1 \uFFFD31m"},
        {"bad \xff byte", "bad \uFFFD byte"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(terminalSafe(row.text), row.safe);
    }
}

} // namespace
} // namespace corvane::ctl
