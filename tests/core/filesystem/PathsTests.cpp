/*
 * Checks path helpers on the text of a path, with no files created, so the expected values depend
 * only on spelling.
 */
#include "filesystem/Paths.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Paths, StandardizedRemovesDotsAndTrailingSlashes)
{
    struct Row { const char* input; const char* expected; };
    for (const Row& row : std::initializer_list<Row>{
             {"/a/b", "/a/b"}, {"/a/b/", "/a/b"}, {"/a/./b/.", "/a/b"}, {"/a/x/../b", "/a/b"},
             {"/..", "/"}, {"/", "/"}, {"//a//b", "/a/b"}, {"/a/_work/../.credentials", "/a/.credentials"}}) {
        // Compares native strings because path equality goes element by element and would accept a
        // doubled slash left inside.
        EXPECT_EQ(paths::standardized(row.input).native(), row.expected) << row.input;
    }
}

TEST(Paths, ComponentsAndExtensions)
{
    EXPECT_EQ(paths::lastPathComponent("/a/Runner.Listener"), "Runner.Listener");
    EXPECT_EQ(paths::lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(paths::pathExtension("/d/Runner_20240101-000000-utc.log"), "log");
    EXPECT_EQ(paths::pathExtension("/d/.runner"), "");
    EXPECT_EQ(paths::pathExtension("/d/notes"), "");
    EXPECT_TRUE(paths::isBelow("/r/bin/x", "/r"));
    // "/r2" begins with the same characters as "/r", so the match has to end at a component
    // boundary.
    EXPECT_FALSE(paths::isBelow("/r2/bin/x", "/r"));
    EXPECT_FALSE(paths::isBelow("/r", "/r"));
}

} // namespace
} // namespace corvane
