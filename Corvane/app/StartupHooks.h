#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace corvane {

class CorvaneApp;

// Switches for the smoke test and for screenshots, read from the environment; all off unless set:
//   CORVANE_QUIT_AFTER_FIRST_REFRESH=1  after the first full refresh, print one line
//                                       ("Corvane: first full refresh finished, N runners") and
//                                       quit through the quit path
//   CORVANE_SCREENSHOT=FILE             open the popover at start and, after the first full
//                                       refresh, save it to FILE as a PNG image
// Test runs have no refresh loop, so neither fires there.
struct StartupHooks {
    static constexpr const char* quitVariable = "CORVANE_QUIT_AFTER_FIRST_REFRESH";
    static constexpr const char* screenshotVariable = "CORVANE_SCREENSHOT";

    bool quitAfterFirstRefresh = false;
    QString screenshotPath;

    static StartupHooks from(const QProcessEnvironment& environment);
    void install(CorvaneApp& app) const;
};

} // namespace corvane
