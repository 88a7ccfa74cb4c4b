#pragma once

#include <chrono>
#include <functional>

namespace corvane::test {

// Runs the event loop of the tests' one QCoreApplication until `done` holds or `limit` passes;
// true when `done` held.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace corvane::test
