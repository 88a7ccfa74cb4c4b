/*
 * Puts a runner's unit into a sandboxed machine. installSystemdUnit picks a user unit, written out
 * here in full, or a system unit, filled from the runner folder's template; that one needs the
 * folder's bin files in place first. A unit is linked into its target's wants folder just when the
 * service is loaded, and both ways return the unit's name.
 */
#include "SystemdScenarioUnits.h"

#include "JsonFile.h"
#include "SystemdRunnerUnit.h"

#include <system_error>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

// `systemctl enable` links the unit into its target's wants folder.
void enable(const fs::path& folder, const std::string& target, const std::string& unit, const fs::path& linkedPath)
{
    fs::create_directories(folder / (target + ".wants"));
    // Throws when the link already exists, so a unit can be enabled once.
    fs::create_symlink(linkedPath, folder / (target + ".wants") / unit);
}

std::string installUserUnit(const SandboxPaths& sandbox, const RunnerSpec& runner, const std::string& unit, const fs::path& root)
{
    fs::path file = sandbox.userUnits() / unit;
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, "[Unit]\nDescription=GitHub runner " + runner.name + "\n\n[Service]\nExecStart=" + root.string()
                                  + "/run.sh\nRestart=always\nRestartSec=5\n\n[Install]\nWantedBy=default.target\n");
    if (runner.service == ServiceMode::loaded)
        enable(sandbox.userUnits(), "default.target", unit, file);
    return unit;
}

std::string installSystemUnit(const SandboxPaths& sandbox, const RunnerSpec& runner, const SystemdUnitName& name, const fs::path& root,
                              const std::string& user)
{
    fs::create_directories(sandbox.systemdUnits());
    writeFileAtomically(sandbox.systemdUnits() / name.unit, systemdUnitText(root, user, name.description), 0664);
    // Makes the mode exactly 0664, whatever the write left.
    fs::permissions(sandbox.systemdUnits() / name.unit, fs::perms(0664));
    // Without this copy ExecStart names a missing file, and that is how the start fails.
    if (!runner.failsOnStart)
        fs::copy_file(root / "bin" / "runsvc.sh", root / "runsvc.sh", fs::copy_options::overwrite_existing);
    // The link holds the path as the simulated machine sees it, not the file's place in the
    // sandbox.
    if (runner.service == ServiceMode::loaded)
        enable(sandbox.systemdUnits(), "multi-user.target", name.unit, fs::path(systemUnitFolder) / name.unit);
    writeFileAtomically(root / ".service", name.unit + "\n");
    return name.unit;
}

} // namespace

std::string installSystemdUnit(const SandboxPaths& sandbox, const RunnerSpec& runner, const SystemdUnitName& name, const fs::path& root,
                               const std::string& user)
{
    return runner.unit == UnitKind::userUnit ? installUserUnit(sandbox, runner, name.unit, root)
                                             : installSystemUnit(sandbox, runner, name, root, user);
}

} // namespace corvane::sim
