#pragma once

#include "common/Date.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace corvane::testing {

// Time for the application under test: the coordinator's clock, and the pauses of the refresh
// loops and the updater, which end only when a test moves the clock past them.
class ManualClock {
public:
    Date now = dateFromSecondsSince1970(1'750'000'000);
    // Every pause asked for, in order.
    std::vector<std::chrono::milliseconds> pauses;

    // Pauses not yet over.
    std::size_t pending() const { return waiters_.size(); }
    // Moves the clock on; the pauses it passes end at once, in the order they were asked for.
    void advance(std::chrono::milliseconds interval);

    // A pause that ends when the clock has moved on by `interval`.
    static QCoro::Task<> pause(std::shared_ptr<ManualClock> clock, std::chrono::milliseconds interval);

private:
    struct Waiter {
        Date until;
        std::coroutine_handle<> paused;
    };
    struct Awaiter;

    std::vector<Waiter> waiters_;
};

} // namespace corvane::testing
