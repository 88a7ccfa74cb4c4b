#pragma once

#include <initializer_list>

namespace corvane::sim {

// The simulated machine's programs take their signals through a signalfd, so a signal is an event
// in their loop rather than an interruption: blocks `signals` and returns the descriptor.
int watchSignals(std::initializer_list<int> signals);
// The next signal that arrived, or 0 when `timeoutMs` passed first (-1 waits forever).
int nextSignal(int signalFd, int timeoutMs);

} // namespace corvane::sim
