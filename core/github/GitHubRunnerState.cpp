#include "github/GitHubRunnerState.h"

#include <algorithm>

namespace corvane {
namespace {

// ASCII folding is enough here: no other character lower-cases to a letter of "online".
bool isOnline(std::string_view status)
{
    constexpr std::string_view online = "online";
    return std::ranges::equal(status, online, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool matches(const GitHubRunner& runner, std::optional<std::int64_t> agentID, const std::optional<std::string>& agentName)
{
    return (agentID && *agentID == runner.id) || (agentName && *agentName == runner.name);
}

} // namespace

GitHubRunnerState GitHubRunnerState::registered(bool online, bool busy, std::vector<std::string> labels)
{
    return {Registered{online, busy, std::move(labels)}};
}
GitHubRunnerState GitHubRunnerState::unknown(GitHubError error) { return {Unknown{std::move(error)}}; }
GitHubRunnerState GitHubRunnerState::unregistered() { return {Unregistered{}}; }

GitHubRunnerState GitHubRunnerState::resolve(std::optional<std::int64_t> agentID,
                                             const std::optional<std::string>& agentName, const ListResult& listResult)
{
    // Built in place: GCC 12 warns of an uninitialised string when the error goes through the
    // by-value parameter of unknown().
    if (const auto* error = std::get_if<GitHubError>(&listResult))
        return {Unknown{*error}};
    const auto& runners = std::get<std::vector<GitHubRunner>>(listResult);
    auto match = std::ranges::find_if(runners, [&](const GitHubRunner& runner) { return matches(runner, agentID, agentName); });
    if (match == runners.end())
        return unregistered();
    std::vector<std::string> labels;
    labels.reserve(match->labels.size());
    for (const GitHubRunnerLabel& label : match->labels)
        labels.push_back(label.name);
    return registered(isOnline(match->status), match->busy, std::move(labels));
}

} // namespace corvane
