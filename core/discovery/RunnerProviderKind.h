#pragma once

#include <optional>
#include <string_view>

namespace corvane {

// Which kind of runner software a folder holds; only GitHub Actions runners exist so far.
enum class RunnerProviderKind { githubActions };

constexpr std::string_view rawValue(RunnerProviderKind kind)
{
    switch (kind) {
    case RunnerProviderKind::githubActions:
        return "githubActions";
    }
    return {};
}

// Any other string than a case's raw value gives none.
constexpr std::optional<RunnerProviderKind> runnerProviderKindFromRawValue(std::string_view raw)
{
    if (raw == rawValue(RunnerProviderKind::githubActions))
        return RunnerProviderKind::githubActions;
    return std::nullopt;
}

} // namespace corvane
