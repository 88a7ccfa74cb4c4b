/*
 * Checks how layOutTable pads cells into columns, drops blanks at line ends and keeps each cell on
 * one line.
 */
#include "TextTable.h"

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

TEST(TextTableTest, AlignsColumnsByCharactersAndDropsTrailingBlanks)
{
    // The letter ä takes two bytes but one column, so padding by bytes would shift the rest of its
    // row.
    const std::string table = layOutTable({{"NAME", "STATUS", "SIZE"}, {"bäume", "Busy · 3 min", ""}, {"a", "Idle", "12 MB"}}, "  ");
    EXPECT_EQ(table, "  NAME   STATUS        SIZE\n"
                     "  bäume  Busy · 3 min\n"
                     "  a      Idle          12 MB\n");
}

TEST(TextTableTest, NoRowsIsNoText)
{
    EXPECT_EQ(layOutTable({}), "");
}

TEST(TextTableTest, ACellIsOneLineWhateverItHolds)
{
    EXPECT_EQ(layOutTable({{"evil\nFrees 0 MB", "Idle"}}), "evil\\nFrees 0 MB  Idle\n");
    // U+202E reverses the display of the text after it, so it is escaped like a line break.
    EXPECT_EQ(layOutTable({{"name\u202e", "Idle"}}), "name\\u202e  Idle\n");
}

} // namespace
} // namespace corvane::ctl
