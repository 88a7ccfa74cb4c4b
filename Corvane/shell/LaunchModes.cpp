/*
 * Works out the launch modes from the arguments and environment passed in, so callers decide what
 * is examined.
 */
#include "shell/LaunchModes.h"

namespace corvane {

LaunchModes LaunchModes::from(const QStringList& arguments, const QProcessEnvironment& environment)
{
    return LaunchModes{
        .isUITest = arguments.contains(QStringLiteral("-CV_UI_TEST"), Qt::CaseSensitive),
        .isUnitTestHost = environment.contains(QStringLiteral("XCTestConfigurationFilePath")),
    };
}

} // namespace corvane
