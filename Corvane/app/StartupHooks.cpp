#include "StartupHooks.h"

#include "CorvaneApp.h"
#include "model/PopoverViewModel.h"

#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace corvane {

namespace {

void saveScreenshot(const CorvaneApp& app, const QString& path)
{
    PopoverWindow* popover = app.statusItem() ? app.statusItem()->popover() : nullptr;
    if (popover != nullptr && popover->grab().save(path, "PNG"))
        std::printf("Corvane: popover saved to %s\n", qPrintable(path));
    else
        std::fprintf(stderr, "Corvane: could not save the popover to %s\n", qPrintable(path));
}

} // namespace

StartupHooks StartupHooks::from(const QProcessEnvironment& environment)
{
    return StartupHooks{
        .quitAfterFirstRefresh = environment.value(quitVariable) == QStringLiteral("1"),
        .screenshotPath = environment.value(screenshotVariable),
    };
}

void StartupHooks::install(CorvaneApp& app) const
{
    if (!screenshotPath.isEmpty() && app.statusItem())
        app.statusItem()->openPopover();
    if (!quitAfterFirstRefresh && screenshotPath.isEmpty())
        return;
    QObject::connect(&app, &CorvaneApp::firstFullRefreshFinished, &app, [&app, hooks = *this] {
        // One more turn of the event loop, so the popover has laid out what the refresh published.
        QTimer::singleShot(0, &app, [&app, hooks] {
            if (!hooks.screenshotPath.isEmpty())
                saveScreenshot(app, hooks.screenshotPath);
            if (hooks.quitAfterFirstRefresh)
                std::printf("Corvane: first full refresh finished, %zu runners\n", app.viewModel().runners().size());
            std::fflush(stdout);
            if (hooks.quitAfterFirstRefresh)
                app.quit();
        });
    });
}

} // namespace corvane
