#pragma once

// <cstdio> first: stdout and stderr are macros there on some C libraries, so the fields are always
// spelled the same way wherever this header is seen.
#include <cstdio>
#include <cstdint>
#include <vector>

namespace corvane {

// The outcome of one run that started: whatever the exit code, and whether or not it timed out.
// Output is raw bytes in the core's own byte type, so it goes to the core's parsers unconverted.
struct CommandResult {
    std::int32_t exitCode = 0; // the exit status, or the number of the signal that ended the child
    std::vector<std::uint8_t> stdout;
    std::vector<std::uint8_t> stderr;
    bool timedOut = false; // the time-out struck while the child ran and it was asked to terminate

    bool operator==(const CommandResult&) const = default;
};

} // namespace corvane
