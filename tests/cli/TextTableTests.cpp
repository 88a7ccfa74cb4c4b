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

} // namespace
} // namespace corvane::ctl
