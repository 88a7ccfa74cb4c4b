#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::sim {

// The target a private systemd starts instead of the host's default: it pulls in
// multi-user.target (so the sandbox's enabled units start, as at a real boot) and, with a system
// bus, dbus.socket.
inline constexpr std::string_view privateSystemdTarget = "corvane-sandbox.target";

// Writes into `folder` the only units of its own a private systemd sees beside the sandbox's:
// its target, the targets every service's default dependencies name (sysinit, basic, multi-user,
// shutdown, network-online), and with `systemBus` the D-Bus system bus (dbus.socket,
// dbus.service) and polkit.service, which the bus starts on demand.
void writePrivateSystemdUnits(const std::filesystem::path& folder, bool systemBus);

} // namespace corvane::sim
