#pragma once

#include <filesystem>
#include <optional>

namespace corvane {

// Where systemd's programs and the runner units are (the shell's platform paths say).
struct SystemdPlaces {
    std::filesystem::path systemctlURL;
    std::filesystem::path systemUnitFolder; // where the runner's svc.sh installs its units
    std::optional<std::filesystem::path> userUnitFolder;
    // polkit's pkexec, when installed: it lets an unprivileged user's uninstall ask for an administrator.
    std::optional<std::filesystem::path> pkexecURL;

    bool operator==(const SystemdPlaces&) const = default;
};

} // namespace corvane
