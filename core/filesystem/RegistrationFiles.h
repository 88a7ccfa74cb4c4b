#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvane::RegistrationFiles {

// The files of a runner's registration: what the runner's own "config.sh remove --local" deletes.
inline constexpr std::array<std::string_view, 5> all = {".runner", ".runner_migrated", ".credentials",
                                                        ".credentials_migrated", ".credentials_rsaparams"};

// The name a registration file is kept under, beside it, while the runner registers again.
inline std::string setAsideName(std::string_view name)
{
    return std::string(name) + ".set-aside";
}

} // namespace corvane::RegistrationFiles
