#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::sim {

// The target a private systemd starts instead of the host's default: it pulls in
// multi-user.target (so the sandbox's enabled units start, as at a real boot) and, with a system
// bus, dbus.socket.
inline constexpr std::string_view privateSystemdTarget = "corvane-sandbox.target";

// What a private systemd runs beside the sandbox's units.
struct PrivateSystemdExtras {
    bool systemBus = false;             // dbus.socket, dbus.service and polkit.service (the bus starts it)
    std::filesystem::path userUnits;    // root's user manager over these units; none when empty
    std::filesystem::path userHome;     // that manager's HOME
};

// The name of the system unit that runs root's user manager, and the runtime folder it serves
// `systemctl --user` from.
inline constexpr std::string_view userManagerUnit = "corvane-user-manager.service";
inline constexpr std::string_view userManagerRuntime = "/run/user/0";

// Writes into `folder` the only units of its own a private systemd sees beside the sandbox's:
// its target, the targets every service's default dependencies name (sysinit, basic, multi-user,
// shutdown, network-online), and the extras; the user manager's own targets go to folder/user.
void writePrivateSystemdUnits(const std::filesystem::path& folder, const PrivateSystemdExtras& extras);

} // namespace corvane::sim
