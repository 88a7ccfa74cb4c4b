#pragma once

#include "shell/UpdateFramework.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

// Starts the update framework and keeps an update from relaunching the application in the middle
// of a user action: while `isBusy` says so, the relaunch waits and is installed once the action
// ends. Lives on the UI thread; destroying it cancels every wait (the update stays pending).
class AppUpdater final : public QObject, public UpdateDelegate {
public:
    // Suspends the caller for the given time; must not depend on the updater staying alive.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    static constexpr std::chrono::milliseconds defaultPollInterval{1000};

    // `controller` may be null (no framework on this platform): then only the rule is kept.
    // An empty `sleep` waits on a single-shot QTimer, which runs on the monotonic clock.
    AppUpdater(std::function<bool()> isBusy, std::unique_ptr<UpdateFramework> controller, Sleep sleep = {},
               std::chrono::milliseconds pollInterval = defaultPollInterval);
    ~AppUpdater() override;

    bool hasController() const { return controller_ != nullptr; }

    bool shouldPostponeRelaunch(std::function<void()> install) override;

private:
    static QCoro::Task<> installWhenIdle(QPointer<AppUpdater> updater, std::function<void()> install);

    std::function<bool()> isBusy_;
    Sleep sleep_;
    std::chrono::milliseconds pollInterval_;
    std::unique_ptr<UpdateFramework> controller_;
};

} // namespace corvane
