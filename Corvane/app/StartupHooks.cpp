/*
 * Turns environment switches into a plain value that can then act on the application. When a
 * picture is wanted, install opens the popover at once, so the status item must exist by then.
 * After the first full refresh a timer saves the picture, prints the summary line and quits, in
 * that order and each only if asked for.
 */
#include "app/StartupHooks.h"

#include "app/CorvaneApp.h"
#include "model/PopoverViewModel.h"

#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace corvane {

namespace {

void saveScreenshot(const CorvaneApp& app, const QString& path)
{
    PopoverWindow* popover = app.statusItem() ? app.statusItem()->popover() : nullptr;
    if (popover != nullptr && popover->picture().save(path, "PNG"))
        std::printf("Corvane: popover saved to %s\n", qPrintable(path));
    else
        std::fprintf(stderr, "Corvane: could not save the popover to %s\n", qPrintable(path));
}

} // namespace

StartupHooks StartupHooks::from(const QProcessEnvironment& environment)
{
    // An unset or unreadable number converts to 0, and zero or less means no delay; "1.5" becomes
    // 1500 milliseconds.
    const double delaySeconds = environment.value(screenshotDelayVariable).toDouble();
    return StartupHooks{
        .quitAfterFirstRefresh = environment.value(quitVariable) == QStringLiteral("1"),
        .screenshotPath = environment.value(screenshotVariable),
        .screenshotDelay = std::chrono::milliseconds(delaySeconds > 0 ? static_cast<long long>(delaySeconds * 1000) : 0),
    };
}

void StartupHooks::install(CorvaneApp& app) const
{
    if (!screenshotPath.isEmpty() && app.statusItem())
        app.statusItem()->openPopover();
    if (!quitAfterFirstRefresh && screenshotPath.isEmpty())
        return;
    // The switches are captured by value because the signal comes long after install has returned,
    // when a temporary StartupHooks is already gone.
    QObject::connect(&app, &CorvaneApp::firstFullRefreshFinished, &app, [&app, hooks = *this] {
        // At least one more turn of the event loop, so the popover has laid out what the refresh
        // published.
        const auto delay = hooks.screenshotPath.isEmpty() ? std::chrono::milliseconds(0) : hooks.screenshotDelay;
        QTimer::singleShot(delay, &app, [&app, hooks] {
            if (!hooks.screenshotPath.isEmpty())
                saveScreenshot(app, hooks.screenshotPath);
            if (hooks.quitAfterFirstRefresh)
                std::printf("Corvane: first full refresh finished, %zu runners\n", app.viewModel().runners().size());
            // Redirected output is buffered, so it is flushed here for a reader to have it before
            // the application quits.
            std::fflush(stdout);
            if (hooks.quitAfterFirstRefresh)
                app.quit();
        });
    });
}

} // namespace corvane
