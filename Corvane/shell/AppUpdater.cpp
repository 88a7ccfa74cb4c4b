/*
 * Holds back a relaunch while the application is busy. A postponed install is handed to a detached
 * coroutine that polls isBusy_ and calls it at the first idle check, unless the updater is gone by
 * then.
 */
#include "shell/AppUpdater.h"

#include <QCoro/QCoroTimer>

#include <utility>

namespace corvane {

namespace {

QCoro::Task<> sleepOnTimer(std::chrono::milliseconds interval)
{
    co_await QCoro::sleepFor(interval);
}

} // namespace

AppUpdater::AppUpdater(std::function<bool()> isBusy, std::unique_ptr<UpdateFramework> controller, Sleep sleep,
                       std::chrono::milliseconds pollInterval)
    : isBusy_(std::move(isBusy))
    , sleep_(sleep ? std::move(sleep) : Sleep(sleepOnTimer))
    , pollInterval_(pollInterval)
    , controller_(std::move(controller))
{
    // Comes after the members are set, so a callback made from within start() would already find
    // isBusy_ and sleep_.
    if (controller_)
        controller_->start(*this);
}

AppUpdater::~AppUpdater() = default;

bool AppUpdater::shouldPostponeRelaunch(std::function<void()> install)
{
    if (!isBusy_())
        return false;
    installWhenIdle(QPointer<AppUpdater>(this), std::move(install));
    return true;
}

QCoro::Task<> AppUpdater::installWhenIdle(QPointer<AppUpdater> updater, std::function<void()> install)
{
    // Everything the wait needs after a suspension is copied here: the updater may be gone then.
    const Sleep sleep = updater->sleep_;
    const std::chrono::milliseconds interval = updater->pollInterval_;
    // Sleeps before checking, as the caller has just found the application busy. With a 1000 ms
    // interval, an action ending after 2.5 s is noticed at about 3 s.
    do {
        co_await sleep(interval);
        if (!updater)
            co_return;
    } while (updater->isBusy_());
    install();
}

} // namespace corvane
