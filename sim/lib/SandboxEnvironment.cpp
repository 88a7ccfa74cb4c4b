/*
 * Derives two sets of environment variables from the sandbox's paths. The one for services is
 * built from nothing, so of the caller's own variables only four named ones get through; the one
 * for the application holds just redirected folders and tool paths, with neither PATH nor the
 * sandbox key.
 */
#include "SandboxEnvironment.h"

#include <pwd.h>

#include <cstdlib>

namespace corvane::sim {

namespace {

std::string userName(uid_t uid)
{
    passwd* entry = ::getpwuid(uid);
    // A uid without an account yields its number as text. The name is copied at once, because a
    // later getpwuid may overwrite the entry.
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

} // namespace

std::map<std::string, std::string> serviceEnvironment(const SandboxPaths& sandbox, uid_t uid)
{
    std::map<std::string, std::string> environment = {
        {"HOME", sandbox.home().string()},
        {"USER", userName(uid)},
        {"LOGNAME", userName(uid)},
        {"SHELL", "/bin/sh"},
        {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"TMPDIR", (sandbox.root() / "tmp").string()},
        {sandboxEnvironmentKey, sandbox.root().string()},
    };
    // Variables that are unset here stay absent instead of becoming empty.
    for (const char* key : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LANG"})
        if (const char* value = std::getenv(key))
            environment[key] = value;
    return environment;
}

std::map<std::string, std::string> applicationEnvironment(const SandboxPaths& sandbox)
{
    return {
        {"HOME", sandbox.home().string()},
        {"XDG_CONFIG_HOME", sandbox.configHome().string()},
        {"XDG_DATA_HOME", sandbox.dataHome().string()},
        {"XDG_CACHE_HOME", sandbox.cacheHome().string()},
        {"XDG_STATE_HOME", (sandbox.home() / ".local" / "state").string()},
        {"CORVANE_LAUNCHCTL", sandbox.tool("launchctl").string()},
        {"CORVANE_GH", sandbox.tool("gh").string()},
    };
}

} // namespace corvane::sim
