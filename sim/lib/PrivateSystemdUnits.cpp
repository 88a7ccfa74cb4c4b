#include "PrivateSystemdUnits.h"

#include "Allocation.h"

#include <string>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

void writeTarget(const fs::path& folder, std::string_view name, const std::string& extra = {})
{
    writeTextFile(folder / name, "[Unit]\nDescription=" + std::string(name) + " of the private manager\n" + extra);
}

void writeSystemBus(const fs::path& folder)
{
    writeTextFile(folder / "dbus.socket", "[Unit]\nDescription=D-Bus System Message Bus Socket\n\n"
                                          "[Socket]\nListenStream=/run/dbus/system_bus_socket\n");
    writeTextFile(folder / "dbus.service",
                  "[Unit]\nDescription=D-Bus System Message Bus\nRequires=dbus.socket\n\n"
                  "[Service]\nType=notify\nNotifyAccess=main\n"
                  "ExecStart=/usr/bin/dbus-daemon --system --address=systemd: --nofork --nopidfile --systemd-activation --syslog-only\n");
    writeTextFile(folder / "polkit.service", "[Unit]\nDescription=Authorization Manager\n\n"
                                             "[Service]\nType=dbus\nBusName=org.freedesktop.PolicyKit1\n"
                                             "ExecStart=/usr/lib/polkit-1/polkitd --no-debug\n");
}

} // namespace

void writePrivateSystemdUnits(const fs::path& folder, bool systemBus)
{
    std::string wants = "Wants=multi-user.target";
    wants += systemBus ? " dbus.socket\n" : "\n";
    writeTarget(folder, privateSystemdTarget, wants + "After=multi-user.target\n");
    writeTarget(folder, "sysinit.target", "DefaultDependencies=no\n");
    writeTarget(folder, "basic.target", "Requires=sysinit.target\nAfter=sysinit.target\n");
    writeTarget(folder, "multi-user.target", "Requires=basic.target\nAfter=basic.target\n");
    writeTarget(folder, "network-online.target");
    writeTarget(folder, "shutdown.target", "DefaultDependencies=no\n");
    if (systemBus)
        writeSystemBus(folder);
}

} // namespace corvane::sim
