#pragma once

#include <stdexcept>
#include <string>

namespace corvane::sim {

// What every part of the simulated machine throws when it cannot do what it was asked.
class SimError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A SimError carrying errno's text: "what: strerror".
[[noreturn]] void throwErrno(const std::string& what);

} // namespace corvane::sim
