/*
 * Checks which programs, folders and service manager are chosen for a given environment.
 * PlatformPaths receives the variables as an object and, where it matters, a function that says
 * which paths exist, so most cases don't depend on the machine running the tests. Variables can be
 * unset, empty or set, and the tests pin down that an empty one does not mean the same everywhere.
 * The fallback for the home folder is the exception that consults the real user database.
 */
#include "platform/PlatformPaths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <set>

namespace corvane {
namespace {

// A variable left out of the list is unset, while one given as "" is present but empty.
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
    // An empty override counts as none here, unlike the one for gh in the next test.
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
    // The last row expects an optional that holds an empty path, not nullopt: setting the variable
    // to nothing still overrides the search. The path is not checked for existence either, as the
    // third row shows.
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

TEST(PlatformPathsTests, GhIsSearchedInHomebrewsPlacesThenTheDistributions)
{
    // The order matters, as the vector comparison is exact: /opt/homebrew comes before /usr/local,
    // and /usr/bin is last.
    EXPECT_EQ(PlatformPaths(environmentOf({})).ghSearchPlaces(),
              (std::vector<std::filesystem::path>{"/opt/homebrew/bin/gh", "/usr/local/bin/gh", "/usr/bin/gh"}));
}

TEST(PlatformPathsTests, HomeAndLaunchAgentsComeFromHome)
{
    // The trailing slash is dropped, so paths built from the home folder have a single separator.
    const PlatformPaths paths(environmentOf({{"HOME", "/tmp/sandbox/home/"}}));

    EXPECT_EQ(paths.homeDirectory(), "/tmp/sandbox/home");
    EXPECT_EQ(paths.launchAgentsDirectory(), "/tmp/sandbox/home/Library/LaunchAgents");
}

TEST(PlatformPathsTests, HomeFallsBackToTheUserDatabase)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // The expected value passes through PlatformPaths too, so that it gets the same tidying, such
    // as a removed trailing slash, as the results it is compared with.
    const std::filesystem::path expected = PlatformPaths(environmentOf({{"HOME", entry->pw_dir}})).homeDirectory();

    EXPECT_EQ(PlatformPaths(environmentOf({})).homeDirectory(), expected);
    EXPECT_EQ(PlatformPaths(environmentOf({{"HOME", ""}})).homeDirectory(), expected);
    // A relative HOME is rejected like an unset or empty one, since it would depend on the current
    // folder.
    EXPECT_EQ(PlatformPaths(environmentOf({{"HOME", "relative/home"}})).homeDirectory(), expected);
}

TEST(PlatformPathsTests, SystemdRunsTheRunnersWhereItBootedUnlessTheSimulatedMacIsAsked)
{
    struct Row {
        const char* name;
        QProcessEnvironment environment;
        bool systemdBooted;
        ServiceManagerKind expected;
    };
    // The third row shows the precedence: a launchctl override that is not empty wins even where
    // systemd booted. An empty one changes nothing.
    const Row rows[] = {
        {"systemd booted", environmentOf({}), true, ServiceManagerKind::systemd},
        {"systemd booted, empty override", environmentOf({{"CORVANE_LAUNCHCTL", ""}}), true, ServiceManagerKind::systemd},
        {"the simulated Mac", environmentOf({{"CORVANE_LAUNCHCTL", "/tmp/sim/launchctl"}}), true, ServiceManagerKind::launchd},
        {"no systemd", environmentOf({}), false, ServiceManagerKind::launchd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the look at the file system and says yes to one path only, so any other probe
        // for systemd would fail the first two rows.
        const PlatformPaths paths(row.environment, [&](const std::filesystem::path& path) {
            return row.systemdBooted && path == "/run/systemd/system";
        });
        EXPECT_EQ(paths.serviceManager(), row.expected);
    }
}

TEST(PlatformPathsTests, SystemdsPlacesFollowTheUsersConfigFolder)
{
    auto only = [](std::set<std::string> present) {
        // Captures the set by value, because the returned function outlives this call's parameter.
        return [present](const std::filesystem::path& path) { return present.count(path.string()) > 0; };
    };
    // Both programs exist and the config folder is absolute, so each place is filled and the user
    // units go below that folder.
    const PlatformPaths configured(environmentOf({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "/home/ada/cfg"}}),
                                   only({"/usr/bin/systemctl", "/usr/bin/pkexec"}));
    EXPECT_EQ(configured.systemdPlaces(),
              (SystemdPlaces{"/usr/bin/systemctl", "/etc/systemd/system", "/home/ada/cfg/systemd/user", "/usr/bin/pkexec"}));

    // The opposite case: systemctl is found only in /bin, the relative config folder is ignored in
    // favour of .config below HOME, and the missing pkexec gives nullopt.
    const PlatformPaths plain(environmentOf({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "relative"}}), only({"/bin/systemctl"}));
    EXPECT_EQ(plain.systemdPlaces(),
              (SystemdPlaces{"/bin/systemctl", "/etc/systemd/system", "/home/ada/.config/systemd/user", std::nullopt}));
}

TEST(PlatformPathsTests, TheSimulatedMacKeepsTheMacsWords)
{
    // With the override set, the texts equal the default-constructed ones; without it, the wording
    // changes, as the next check shows.
    EXPECT_EQ(PlatformPaths(environmentOf({{"CORVANE_LAUNCHCTL", "/tmp/sim/launchctl"}})).platformTexts(), PlatformTexts());
    EXPECT_EQ(PlatformPaths(environmentOf({})).platformTexts().thisMachine, "this computer");
}

} // namespace
} // namespace corvane
