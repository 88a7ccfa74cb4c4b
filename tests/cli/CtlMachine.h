#pragma once

#include "E2eSupport.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ctl::e2e {

using corvane::e2e::ToolRun;

// Whether the text holds the part anywhere (a command's output, a job's title).
inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// corvanectl run for real, as a user would, in a simulated machine's environment (its home,
// settings, launchctl and gh), with no terminal on standard input.
ToolRun corvanectl(sim::Sandbox& sandbox, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& extraEnvironment = {});

// `status --json`, parsed; fails the test when it does not exit 0 or is not JSON.
nlohmann::json statusJson(sim::Sandbox& sandbox);

// The runner of the machine with this name (found by its folder: runners of other machines on the
// same host show up too, as listeners started by hand); null when it is not listed.
const nlohmann::json* runnerNamed(const nlohmann::json& status, sim::Sandbox& sandbox, const std::string& name);
// Its id; fails the test when it is not listed.
std::string idOf(const nlohmann::json& status, sim::Sandbox& sandbox, const std::string& name);
// The ids of listed runners that belong to another machine.
std::vector<std::string> foreignIDs(const nlohmann::json& status, sim::Sandbox& sandbox);

// Why a test cannot rely on this host right now, or none. Discovery lists every runner listener of
// the host, so on a host that other people's simulated machines share (CI runs these tests alone),
// their runners show up. gitHubSpoiledByOthers: some of them belong to repositories this machine's
// GitHub does not know, so its check fails; othersPresent: any of them at all, which may come and
// go between two commands.
std::optional<std::string> gitHubSpoiledByOthers(const nlohmann::json& status, sim::Sandbox& sandbox);
std::optional<std::string> othersPresent(const nlohmann::json& status, sim::Sandbox& sandbox);

// The runner's listener processes, once at least one runs (empty when none came within the patience).
std::vector<pid_t> waitForListener(sim::Sandbox& sandbox, const std::string& runner);

} // namespace corvane::ctl::e2e
