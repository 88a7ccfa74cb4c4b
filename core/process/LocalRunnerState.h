/*
 * Holds one of three states of a runner's local processes: busy since a time, idle or offline. The
 * constructor is private, so a state is made through the named functions, and from() picks among
 * them using the listener's liveness and the job's start time.
 */
#pragma once

#include "common/Date.h"

#include <optional>
#include <variant>

namespace corvane {

// What the runner's processes on this machine are doing.
class LocalRunnerState {
public:
    struct Busy { Date since; bool operator==(const Busy&) const = default; };
    struct Offline { bool operator==(const Offline&) const = default; };
    struct Idle { bool operator==(const Idle&) const = default; };

    static LocalRunnerState busy(Date since) { return LocalRunnerState(Busy{since}); }
    static LocalRunnerState offline() { return LocalRunnerState(Offline{}); }
    static LocalRunnerState idle() { return LocalRunnerState(Idle{}); }
    // A job start time wins even when the listener is reported dead.
    static LocalRunnerState from(bool listenerAlive, std::optional<Date> jobStartedAt)
    {
        // The start time is tested first: with one given the state is busy whatever
        // `listenerAlive` says, and only without one does the listener decide between idle and
        // offline.
        if (jobStartedAt)
            return busy(*jobStartedAt);
        return listenerAlive ? idle() : offline();
    }

    bool isBusy() const { return std::holds_alternative<Busy>(value_); }
    bool isOffline() const { return std::holds_alternative<Offline>(value_); }
    bool isIdle() const { return std::holds_alternative<Idle>(value_); }
    std::optional<Date> busySince() const
    {
        if (auto* busy = std::get_if<Busy>(&value_))
            return busy->since;
        return std::nullopt;
    }
    // Offline allows a clean just as idle does; only a running job forbids it.
    bool allowsCleanup() const { return !isBusy(); }

    bool operator==(const LocalRunnerState&) const = default;

private:
    explicit LocalRunnerState(std::variant<Busy, Offline, Idle> value) : value_(value) {}
    std::variant<Busy, Offline, Idle> value_;
};

} // namespace corvane
