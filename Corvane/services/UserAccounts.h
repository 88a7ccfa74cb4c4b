#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::UserAccounts {

// The user id of a user name in the system's user database; none when there is no such user.
std::optional<std::uint32_t> userIDNamed(const std::string& name);

} // namespace corvane::UserAccounts
