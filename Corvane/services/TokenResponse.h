#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvane {

// The answer of GitHub's registration- and removal-token requests; keys other than "token" are ignored.
struct TokenResponse {
    std::string token;

    // Throws RunnerCoreError::invalidJSON unless the document is an object with a string "token".
    static TokenResponse decode(std::span<const std::uint8_t> json);

    bool operator==(const TokenResponse&) const = default;
};

} // namespace corvane
