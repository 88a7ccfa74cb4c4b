/*
 * Holds exactly one of three answers about a runner: registered with its details, not registered,
 * or unknown with the error that prevented an answer. The resolve function derives it from a list
 * result: an error gives Unknown, a list without a match gives Unregistered, and a match gives
 * Registered with its label names copied out.
 */
#pragma once

#include "github/GitHubError.h"
#include "github/GitHubRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// What GitHub says about a runner.
struct GitHubRunnerState {
    struct Registered {
        bool online = false;
        bool busy = false;
        std::vector<std::string> labels;
        bool operator==(const Registered&) const = default;
    };
    struct Unknown { GitHubError error; bool operator==(const Unknown&) const = default; };
    struct Unregistered { bool operator==(const Unregistered&) const = default; };

    std::variant<Registered, Unknown, Unregistered> value;

    static GitHubRunnerState registered(bool online, bool busy, std::vector<std::string> labels);
    static GitHubRunnerState unknown(GitHubError error);
    static GitHubRunnerState unregistered();

    // The state of the runner with this agent id or name in the result of listing its repository.
    using ListResult = std::variant<std::vector<GitHubRunner>, GitHubError>;
    // An entry matches when its id or its name is equal, and the first match in list order is
    // taken. An absent id or name matches nothing.
    static GitHubRunnerState resolve(std::optional<std::int64_t> agentID, const std::optional<std::string>& agentName,
                                     const ListResult& listResult);

    bool isRegistered() const { return std::holds_alternative<Registered>(value); }
    bool isUnregistered() const { return std::holds_alternative<Unregistered>(value); }
    bool isUnknown() const { return std::holds_alternative<Unknown>(value); }

    bool operator==(const GitHubRunnerState&) const = default;
};

} // namespace corvane
