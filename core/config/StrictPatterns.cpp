/*
 * Holds one shared name rule behind two public checks, so a change to passesComponentRule affects
 * runner names and repository parts alike.
 */
#include "config/StrictPatterns.h"

#include <algorithm>

namespace corvane::StrictPatterns {

namespace {

// ^[A-Za-z0-9._-]+$ checked by hand: ASCII only, independent of any locale.
constexpr bool isAllowedCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == '-';
}

bool passesComponentRule(std::string_view text)
{
    // Both dot names would pass the character test, and all_of is true for empty text, so these
    // cases are excluded explicitly.
    return !text.empty() && text != "." && text != ".." && std::all_of(text.begin(), text.end(), isAllowedCharacter);
}

} // namespace

bool isValidRunnerName(std::string_view name) { return passesComponentRule(name); }

bool isValidOwnerOrRepoComponent(std::string_view component) { return passesComponentRule(component); }

} // namespace corvane::StrictPatterns
