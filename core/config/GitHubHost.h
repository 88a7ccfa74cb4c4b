#pragma once

#include <string_view>

namespace corvane {

// The GitHub instance the system talks to: one fixed value for slugs, URLs and gh's --hostname.
inline constexpr std::string_view GitHubHost = "github.com";
inline constexpr std::string_view GitHubWebBaseURL = "https://github.com/";

} // namespace corvane
