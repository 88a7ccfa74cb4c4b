/*
 * Drives a view model's refreshes from one coroutine that alternates between refreshing and
 * sleeping. The coroutine works on copies and guarded pointers because its frame can outlive the
 * loop object, and it checks them again after each suspension. Stopping sets a flag and then sends
 * a signal that wakes the default timer pause.
 */
#include "shell/RefreshLoop.h"

#include "model/PopoverViewModel.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <utility>

namespace corvane {

using namespace std::chrono_literals;

// Twelve pauses of 5 s put about 60 s between full refreshes, plus the time the refreshes
// themselves take.
const RefreshLoop::Schedule RefreshLoop::applicationSchedule{5s, 12};
const RefreshLoop::Schedule RefreshLoop::popoverSchedule{2s, 0};

RefreshLoop::Refresh RefreshLoop::Schedule::refreshForTick(int tick) const
{
    // With fullRefreshEvery at 12, ticks 0, 12 and 24 are full. The test for > 0 also keeps the
    // remainder from dividing by zero.
    if (tick == 0 || (fullRefreshEvery > 0 && tick % fullRefreshEvery == 0))
        return Refresh::full;
    return Refresh::light;
}

RefreshLoop::RefreshLoop(PopoverViewModel& viewModel, Schedule schedule, Sleep sleep, QObject* parent)
    : QObject(parent)
    , viewModel_(&viewModel)
    , schedule_(schedule)
    , sleep_(std::move(sleep))
{
    // Captures a guarded pointer instead of `this`, since run() keeps a copy of this function that
    // may outlast the object.
    if (!sleep_)
        sleep_ = [self = QPointer<RefreshLoop>(this)](std::chrono::milliseconds interval) {
            return pauseOnTimer(self, interval);
        };
}

RefreshLoop::~RefreshLoop()
{
    stop();
}

void RefreshLoop::start(std::shared_ptr<const void> keepWhileRunning)
{
    // A stopped loop cannot be started again, and a second start() makes no second task.
    if (started_ || stopped_)
        return;
    started_ = true;
    run(QPointer<RefreshLoop>(this), viewModel_, schedule_, sleep_, std::move(keepWhileRunning));
}

void RefreshLoop::stop()
{
    if (stopped_)
        return;
    // Set before the signal, so whatever the signal wakes already sees the loop as ended.
    stopped_ = true;
    emit stopping();
}

QCoro::Task<> RefreshLoop::run(QPointer<RefreshLoop> self, QPointer<PopoverViewModel> viewModel, Schedule schedule,
                               Sleep sleep, std::shared_ptr<const void> keepWhileRunning)
{
    // Held by this frame: released only when the task ends.
    [[maybe_unused]] const std::shared_ptr<const void> held = std::move(keepWhileRunning);
    for (int tick = 0;; ++tick) {
        if (tick > 0) {
            co_await sleep(schedule.pause);
            if (!self || !self->isRunning())
                co_return;
        }
        if (!viewModel)
            co_return;
        const Refresh refresh = schedule.refreshForTick(tick);
        if (refresh == Refresh::full)
            co_await viewModel->fullRefresh();
        else
            co_await viewModel->lightRefresh();
        if (!self || !self->isRunning())
            co_return;
        // A slot may stop or delete the loop here; the next pass uses only the frame's copies
        // until it has checked `self` again.
        emit self->refreshed(refresh);
    }
}

QCoro::Task<> RefreshLoop::pauseOnTimer(QPointer<RefreshLoop> loop, std::chrono::milliseconds interval)
{
    // The loop may have ended just before the pause began. `stopping` is not sent twice, so
    // nothing would cut this pause short.
    if (!loop || !loop->isRunning())
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    // Ending the loop fires the timer at the next turn of the event loop, so the paused task
    // finishes instead of waiting out its pause.
    QObject::connect(loop, &RefreshLoop::stopping, &timer, [&timer] { timer.start(0); });
    timer.start(interval);
    co_await timer;
}

} // namespace corvane
