#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace corvane {

// How the application was started: test runs get no updater and no refresh loops.
struct LaunchModes {
    bool isUITest = false;       // the launch arguments contain exactly "-CV_UI_TEST"
    bool isUnitTestHost = false; // the environment has "XCTestConfigurationFilePath" (any value)

    bool isTestRun() const { return isUITest || isUnitTestHost; }

    static LaunchModes from(const QStringList& arguments, const QProcessEnvironment& environment);
};

} // namespace corvane
