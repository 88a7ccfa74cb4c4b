/*
 * Runs one table through the runner-name rule and the owner-or-repository rule, so both must
 * accept and refuse the same strings.
 */
#include "config/StrictPatterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(StrictPatterns, ComponentRule)
{
    struct Row { std::string text; bool valid; };
    // Only the exact texts "." and ".." are refused, so "..." passes. The row with a null byte
    // gives its length, because a string built from the literal alone would end at "a" and be
    // valid.
    for (const Row& row : std::vector<Row>{
             {"mac-mini_02.local", true},
             {"a", true},
             {"...", true},
             {".hidden", true},
             {"A-Z_a-z.0-9", true},
             {"", false},
             {".", false},
             {"..", false},
             {"mac mini", false},
             {" mac", false},
             {"mac\n", false},
             {"a/b", false},
             {"a\\b", false},
             {"-", true},
             {"caf\xC3\xA9", false},
             {"\xEF\xBC\xA1", false}, // fullwidth A
             {std::string("a\0b", 3), false},
             {"a;rm", false},
             {"$(x)", false},
             {"a*", false},
         }) {
        EXPECT_EQ(StrictPatterns::isValidRunnerName(row.text), row.valid) << row.text;
        EXPECT_EQ(StrictPatterns::isValidOwnerOrRepoComponent(row.text), row.valid) << row.text;
    }
}

} // namespace
} // namespace corvane
