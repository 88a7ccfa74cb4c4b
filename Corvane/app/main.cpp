// Corvane: the tray application that watches and looks after this machine's self-hosted GitHub
// Actions runners.
#include "app/ApplicationIdentity.h"
#include "app/CorvaneApp.h"
#include "app/DesktopAppearance.h"
#include "app/PopoverContent.h"
#include "app/RenderLog.h"
#include "app/StartupHooks.h"
#include "shell/LaunchModes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// A refresh still under way when the event loop ends sees its owner gone and finishes on the
// next turns; waiting for that (bounded) lets it end instead of being cut off.
void finishPendingWork(const std::weak_ptr<const void>& pending)
{
    if (pending.expired())
        return;
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pending.expired() || deadline.hasExpired())
            loop.quit();
    });
    check.start(std::chrono::milliseconds(20));
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    corvane::applyApplicationIdentity();
    // Closing the popover is not quitting: the application stays in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    const corvane::DesktopAppearance appearance;

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const corvane::LaunchModes modes = corvane::LaunchModes::from(QApplication::arguments(), environment);
    auto app = std::make_unique<corvane::CorvaneApp>(modes, corvane::CorvaneApp::platformServices(environment));
    corvane::PopoverContent content(*app);
    const std::unique_ptr<corvane::RenderLog> renderLog = corvane::RenderLog::fromEnvironment(environment);
    corvane::StatusItem::LabelRenderer label = corvane::PopoverContent::menuBarLabel;
    if (renderLog)
        label = [log = renderLog.get()](const corvane::MenuBarStatus& status) {
            log->recordLabel(status);
            return corvane::PopoverContent::menuBarLabel(status);
        };
    app->showMenuBarItem(corvane::StatusItem::presentationForThisDesktop(), std::move(label),
                         [&content](QWidget* parent) { return content.make(parent); });
    corvane::StartupHooks::from(environment).install(*app);

    const int status = QApplication::exec();
    const std::weak_ptr<const void> pending = app->pendingWork();
    app.reset();
    finishPendingWork(pending);
    return status;
}
