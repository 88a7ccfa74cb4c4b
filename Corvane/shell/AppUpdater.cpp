#include "AppUpdater.h"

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
    : m_isBusy(std::move(isBusy))
    , m_sleep(sleep ? std::move(sleep) : Sleep(sleepOnTimer))
    , m_pollInterval(pollInterval)
    , m_controller(std::move(controller))
{
    if (m_controller)
        m_controller->start(*this);
}

AppUpdater::~AppUpdater() = default;

bool AppUpdater::shouldPostponeRelaunch(std::function<void()> install)
{
    if (!m_isBusy())
        return false;
    installWhenIdle(QPointer<AppUpdater>(this), std::move(install));
    return true;
}

QCoro::Task<> AppUpdater::installWhenIdle(QPointer<AppUpdater> updater, std::function<void()> install)
{
    // Everything the wait needs after a suspension is copied here: the updater may be gone then.
    const Sleep sleep = updater->m_sleep;
    const std::chrono::milliseconds interval = updater->m_pollInterval;
    do {
        co_await sleep(interval);
        if (!updater)
            co_return;
    } while (updater->m_isBusy());
    install();
}

} // namespace corvane
