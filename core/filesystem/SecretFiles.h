#pragma once

#include <array>
#include <string_view>

namespace corvane::SecretFiles {

// The runner folder's secret files. No operation of the system ever opens them.
inline constexpr std::string_view credentials = ".credentials";
inline constexpr std::string_view credentialsRSA = ".credentials_rsaparams";
inline constexpr std::string_view env = ".env";
inline constexpr std::string_view path = ".path";
inline constexpr std::array<std::string_view, 4> all = {credentials, credentialsRSA, env, path};

// Exact, case-sensitive match of a bare file name.
constexpr bool isSecretFile(std::string_view name)
{
    for (auto secret : all)
        if (secret == name)
            return true;
    return false;
}

} // namespace corvane::SecretFiles
