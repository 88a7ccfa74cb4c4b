/*
 * Writes the unit files that let a systemd instance boot from targets of its own. The main target
 * wants multi-user.target, which requires basic.target, which requires sysinit.target; each is
 * ordered after the one it pulls in, so they are reached from the bottom up. The bus and the user
 * manager hang on the main target by Wants only, so their failure does not fail it.
 */
#include "PrivateSystemdUnits.h"

#include "Allocation.h"

#include <string>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

// `extra` continues the [Unit] section, so it must consist of whole lines, each with its newline.
void writeTarget(const fs::path& folder, std::string_view name, const std::string& extra = {})
{
    writeTextFile(folder / name, "[Unit]\nDescription=" + std::string(name) + " of the private manager\n" + extra);
}

// Only the socket is wanted by the main target. systemd starts the service of the same name on the
// first connection and hands it the listening socket, which --address=systemd: picks up.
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

// Root's user manager, as user@0.service would run it, over the sandbox's user units only.
void writeUserManager(const fs::path& folder, const PrivateSystemdExtras& extras)
{
    fs::path userBase = folder / "user";
    writeTarget(userBase, "default.target", "Requires=basic.target\nAfter=basic.target\n");
    writeTarget(userBase, "basic.target");
    writeTarget(userBase, "shutdown.target", "DefaultDependencies=no\n");
    writeTarget(userBase, "exit.target", "DefaultDependencies=no\n");
    // RuntimeDirectory=user/0 makes /run/user/0, so it must change together with
    // userManagerRuntime. The unit path has no trailing colon and therefore replaces systemd's
    // default one; the sandbox's folder comes first and wins over a base unit of the same name.
    writeTextFile(folder / userManagerUnit,
                  "[Unit]\nDescription=root's user manager of the private manager\n\n"
                  "[Service]\nType=notify\nExecStart=/lib/systemd/systemd --user\n"
                  "Environment=\"HOME=" + extras.userHome.string() + "\" \"XDG_RUNTIME_DIR=" + std::string(userManagerRuntime) + "\" "
                  "\"SYSTEMD_UNIT_PATH=" + extras.userUnits.string() + ":" + userBase.string() + "\"\n"
                  "RuntimeDirectory=user/0\nRuntimeDirectoryMode=0700\nDelegate=yes\n");
}

} // namespace

void writePrivateSystemdUnits(const fs::path& folder, const PrivateSystemdExtras& extras)
{
    // With both extras the line becomes "Wants=multi-user.target dbus.socket
    // corvane-user-manager.service"; the last append ends it in either case.
    std::string wants = "Wants=multi-user.target";
    wants += extras.systemBus ? " dbus.socket" : "";
    wants += extras.userUnits.empty() ? "\n" : " " + std::string(userManagerUnit) + "\n";
    writeTarget(folder, privateSystemdTarget, wants + "After=multi-user.target\n");
    writeTarget(folder, "sysinit.target", "DefaultDependencies=no\n");
    writeTarget(folder, "basic.target", "Requires=sysinit.target\nAfter=sysinit.target\n");
    writeTarget(folder, "multi-user.target", "Requires=basic.target\nAfter=basic.target\n");
    writeTarget(folder, "network-online.target");
    writeTarget(folder, "shutdown.target", "DefaultDependencies=no\n");
    if (extras.systemBus)
        writeSystemBus(folder);
    if (!extras.userUnits.empty())
        writeUserManager(folder, extras);
}

} // namespace corvane::sim
