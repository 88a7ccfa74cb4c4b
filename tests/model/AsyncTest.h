#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace corvane::testing {

// Generous: a bound for a hang, not a speed goal.
inline constexpr std::chrono::milliseconds asyncTestLimit{60000};

struct AsyncTimeout : std::runtime_error {
    AsyncTimeout() : std::runtime_error("the task did not finish within the test's limit") {}
};

namespace detail {

template <class Value>
struct AsyncOutcome {
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
};

// Parameters by value: the coroutine may outlive the waiting function if the limit strikes.
template <class Value>
QCoro::Task<> settle(QCoro::Task<Value> task, std::shared_ptr<AsyncOutcome<Value>> outcome, QPointer<QEventLoop> loop)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (loop)
        loop->quit();
}

} // namespace detail

// Runs the event loop until the task has finished and returns its value (or rethrows its error).
// Throws AsyncTimeout when it has not finished within `limit`.
template <class Value>
Value awaitTask(QCoro::Task<Value> task, std::chrono::milliseconds limit = asyncTestLimit)
{
    auto outcome = std::make_shared<detail::AsyncOutcome<Value>>();
    QEventLoop loop;
    auto settling = detail::settle(std::move(task), outcome, QPointer<QEventLoop>(&loop));
    if (!outcome->done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->done)
        throw AsyncTimeout();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

} // namespace corvane::testing
