#pragma once

#include "commands/LaunchdStatus.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::SystemdUnitStatus {

// The unit properties one status query asks systemd for, in the order they are passed.
std::vector<std::string> queriedProperties();

// Reads the answer of `systemctl show -p <queriedProperties> UNIT…` for the units asked, in that
// order, and maps each loaded unit onto the service-status record the launchd path fills:
//   state           "running" while the unit's SubState is "running", else "not running";
//   pid             MainPID when not 0;
//   lastExitStatus  ExecMainStatus after a normal exit (ExecMainCode 1), minus the signal's
//                   number after a signal (2 killed, 3 dumped); none while it never exited;
//   runs            NRestarts, plus the one start systemd's counter leaves out once the
//                   unit has run (it exited or has a main process).
// A unit that is not loaded (not found, masked, bad setting) has no entry, as launchd's "could not
// find service" gives none. So has a unit whose block is missing or garbled: its previous status
// stays. An answer that is not made of "Key=Value" lines and blank separators gives no entry at all.
std::unordered_map<std::string, LaunchdStatus> parse(std::string_view showOutput, const std::vector<std::string>& units);

} // namespace corvane::SystemdUnitStatus
