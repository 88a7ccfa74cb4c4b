/*
 * Suspends coroutines against a hand-set time: a pause records its interval and parks its handle
 * with a deadline, and advancing the clock resumes the handles whose deadline has come.
 */
#include "ManualClock.h"

#include <algorithm>

namespace corvane::testing {

struct ManualClock::Awaiter {
    ManualClock& clock;
    Date until;

    bool await_ready() const noexcept { return clock.now >= until; }
    void await_suspend(std::coroutine_handle<> paused) { clock.waiters_.push_back({until, paused}); }
    void await_resume() const noexcept {}
};

void ManualClock::advance(std::chrono::milliseconds interval)
{
    now += interval;
    // Due waiters leave the member list before the first is resumed, because a resumed coroutine
    // may pause again at once and push into that list. Its new deadline counts from the new time,
    // so advancing one hour over a repeating 5 s pause ends one pause, not 720.
    std::vector<Waiter> due;
    const auto firstLater = std::stable_partition(waiters_.begin(), waiters_.end(),
                                                  [this](const Waiter& waiter) { return waiter.until <= now; });
    due.assign(waiters_.begin(), firstLater);
    waiters_.erase(waiters_.begin(), firstLater);
    for (const Waiter& waiter : due)
        waiter.paused.resume();
}

QCoro::Task<> ManualClock::pause(std::shared_ptr<ManualClock> clock, std::chrono::milliseconds interval)
{
    clock->pauses.push_back(interval);
    // The clock is a by-value parameter and so lives in the coroutine frame, which keeps the
    // awaiter's reference valid while suspended. A zero interval is already over and does not
    // suspend.
    co_await Awaiter{*clock, clock->now + interval};
}

} // namespace corvane::testing
