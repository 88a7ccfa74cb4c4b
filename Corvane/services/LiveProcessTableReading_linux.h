#pragma once

// Reading one process's record from Linux's /proc: shared by the listings and by the search for
// processes working inside a folder, which reports the processes it finds whoever owns them.
#include "process/ProcessInfoSnapshot.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace corvane::procreading {

enum class Reading {
    full, // the current user's processes and every user's runner listeners, in full
    forRefresh, // the same, without working folders and with executables only of the runner's programs
    anyUser, // in full, whoever owns it
};

// The process `pid`, whose entry below the open /proc is `pidName`; nothing when it cannot be read
// or the reading leaves it out.
std::optional<ProcessInfoSnapshot> readProcess(int procFD, std::string_view pidName, std::int32_t pid, uid_t currentUser,
                                               Reading reading);

// Every process the reading keeps, in /proc's order.
std::vector<ProcessInfoSnapshot> listProcesses(Reading reading);

} // namespace corvane::procreading
