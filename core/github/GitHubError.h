/*
 * Represents a failed gh request as a plain value: a variant holding one case together with that
 * case's data. The static factories build it, is() tests for a case, and equality compares case
 * and data, so two signedOut errors for different hosts differ.
 */
#pragma once

#include "common/Date.h"
#include "config/GitHubHost.h"

#include <optional>
#include <string>
#include <variant>

namespace corvane {

// A classified failure of a gh request.
struct GitHubError {
    struct NeedsAdmin { std::string repo; bool operator==(const NeedsAdmin&) const = default; };
    // An empty resetAt means the time is not known, which is what the factory gives by default.
    struct RateLimited { std::optional<Date> resetAt; bool operator==(const RateLimited&) const = default; };
    struct Other { std::string message; bool operator==(const Other&) const = default; };
    struct GhNotInstalled { bool operator==(const GhNotInstalled&) const = default; };
    // The host gh is not signed in to (github.com unless a runner of another host asked).
    struct SignedOut { std::string host = std::string(GitHubHost); bool operator==(const SignedOut&) const = default; };
    struct NetworkError { bool operator==(const NetworkError&) const = default; };

    // A default-made error holds the first case, so reordering these changes what that is.
    std::variant<NeedsAdmin, RateLimited, Other, GhNotInstalled, SignedOut, NetworkError> kind;

    static GitHubError needsAdmin(std::string repo);
    static GitHubError rateLimited(std::optional<Date> resetAt = std::nullopt);
    static GitHubError other(std::string message);
    static GitHubError ghNotInstalled();
    static GitHubError signedOut(std::string host = std::string(GitHubHost));
    static GitHubError networkError();

    template <class Case> bool is() const { return std::holds_alternative<Case>(kind); }

    bool operator==(const GitHubError&) const = default;
};

} // namespace corvane
