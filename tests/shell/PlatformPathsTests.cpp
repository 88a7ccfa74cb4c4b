#include "PlatformPaths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <optional>

namespace corvane {
namespace {

QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char*, const char*>> variables)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : variables)
        environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return environment;
}

TEST(PlatformPathsTests, LaunchctlIsTheSystemsUnlessOverridden)
{
    EXPECT_EQ(PlatformPaths(environmentOf({})).launchctlProgram(), "/bin/launchctl");
    EXPECT_EQ(PlatformPaths(environmentOf({{"CORVANE_LAUNCHCTL", ""}})).launchctlProgram(), "/bin/launchctl");
    EXPECT_EQ(PlatformPaths(environmentOf({{"CORVANE_LAUNCHCTL", "/tmp/sim/bin/launchctl"}})).launchctlProgram(),
              "/tmp/sim/bin/launchctl");
}

TEST(PlatformPathsTests, GhOverrideIsPresentWheneverTheVariableIsSet)
{
    struct Row {
        const char* name;
        QProcessEnvironment environment;
        std::optional<std::filesystem::path> ghOverride;
    };
    const Row rows[] = {
        {"unset: search the usual places", environmentOf({}), std::nullopt},
        {"a program", environmentOf({{"CORVANE_GH", "/tmp/sim/bin/gh"}}), "/tmp/sim/bin/gh"},
        {"a path that names no file", environmentOf({{"CORVANE_GH", "/nonexistent/gh"}}), "/nonexistent/gh"},
        {"empty: names no file", environmentOf({{"CORVANE_GH", ""}}), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlatformPaths(row.environment).ghOverride(), row.ghOverride);
    }
}

TEST(PlatformPathsTests, HomeAndLaunchAgentsComeFromHome)
{
    const PlatformPaths paths(environmentOf({{"HOME", "/tmp/sandbox/home/"}}));

    EXPECT_EQ(paths.homeDirectory(), "/tmp/sandbox/home");
    EXPECT_EQ(paths.launchAgentsDirectory(), "/tmp/sandbox/home/Library/LaunchAgents");
}

TEST(PlatformPathsTests, HomeFallsBackToTheUserDatabase)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::filesystem::path expected = PlatformPaths(environmentOf({{"HOME", entry->pw_dir}})).homeDirectory();

    EXPECT_EQ(PlatformPaths(environmentOf({})).homeDirectory(), expected);
    EXPECT_EQ(PlatformPaths(environmentOf({{"HOME", ""}})).homeDirectory(), expected);
    EXPECT_EQ(PlatformPaths(environmentOf({{"HOME", "relative/home"}})).homeDirectory(), expected);
}

} // namespace
} // namespace corvane
