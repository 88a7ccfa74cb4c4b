/*
 * Checks how the launch mode is derived from the program's arguments and environment. Each table
 * row is turned into a QProcessEnvironment, passed to LaunchModes::from and compared with the two
 * expected flags.
 */
#include "shell/LaunchModes.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct LaunchModesCase {
    const char* name;
    QStringList arguments;
    QStringList environment; // NAME=value entries
    bool isUITest;
    bool isUnitTestHost;
};

QProcessEnvironment environmentOf(const QStringList& entries)
{
    QProcessEnvironment environment;
    // Splits at the first "=" only: "A=b=c" gives the value "b=c", and "A=" gives a variable that
    // is set but empty, which one row depends on.
    for (const QString& entry : entries)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    return environment;
}

TEST(LaunchModesTests, DecidesFromArgumentsAndEnvironment)
{
    // The two flags are independent: the argument sets one, the mere presence of the variable the
    // other, and the last row has both.
    const LaunchModesCase cases[] = {
        {"normal run", {"/usr/bin/Corvane"}, {"HOME=/home/u"}, false, false},
        {"UI test", {"/usr/bin/Corvane", "-CV_UI_TEST"}, {}, true, false},
        {"argument must match exactly", {"/usr/bin/Corvane", "-CV_UI_TEST=1", "-cv_ui_test", "CV_UI_TEST"}, {}, false,
         false},
        {"unit-test host with a value", {"/usr/bin/Corvane"}, {"XCTestConfigurationFilePath=/tmp/x"}, false, true},
        {"unit-test host with an empty value", {"/usr/bin/Corvane"}, {"XCTestConfigurationFilePath="}, false, true},
        {"variable name must match exactly", {"/usr/bin/Corvane"}, {"XCTestConfiguration=/tmp/x"}, false, false},
        {"both", {"/usr/bin/Corvane", "-CV_UI_TEST"}, {"XCTestConfigurationFilePath=/tmp/x"}, true, true},
    };
    for (const LaunchModesCase& row : cases) {
        SCOPED_TRACE(row.name);
        const LaunchModes modes = LaunchModes::from(row.arguments, environmentOf(row.environment));
        EXPECT_EQ(modes.isUITest, row.isUITest);
        EXPECT_EQ(modes.isUnitTestHost, row.isUnitTestHost);
        // Either flag alone is enough for a test run.
        EXPECT_EQ(modes.isTestRun(), row.isUITest || row.isUnitTestHost);
    }
}

} // namespace
} // namespace corvane
