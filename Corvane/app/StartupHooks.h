#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <chrono>

namespace corvane {

class CorvaneApp;

// Switches for the smoke test and for screenshots, read from the environment; all off unless set:
//   CORVANE_QUIT_AFTER_FIRST_REFRESH=1  after the first full refresh, print one line
//                                       ("Corvane: first full refresh finished, N runners") and
//                                       quit through the quit path
//   CORVANE_SCREENSHOT=FILE             open the popover at start and, after the first full
//                                       refresh, save it to FILE as a PNG image
//   CORVANE_SCREENSHOT_DELAY=SECONDS    take that picture so many seconds later (jobs starting,
//                                       CPU trends filling); a quit asked for waits for it
// Test runs have no refresh loop, so neither fires there.
struct StartupHooks {
    static constexpr const char* quitVariable = "CORVANE_QUIT_AFTER_FIRST_REFRESH";
    static constexpr const char* screenshotVariable = "CORVANE_SCREENSHOT";
    static constexpr const char* screenshotDelayVariable = "CORVANE_SCREENSHOT_DELAY";

    bool quitAfterFirstRefresh = false;
    QString screenshotPath;
    std::chrono::milliseconds screenshotDelay{0};

    static StartupHooks from(const QProcessEnvironment& environment);
    void install(CorvaneApp& app) const;
};

} // namespace corvane
