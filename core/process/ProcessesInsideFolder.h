#pragma once

#include "filesystem/FileIdentity.h"
#include "process/ProcessInfoSnapshot.h"

#include <optional>
#include <vector>

namespace corvane {

// The process table's answer to the deletion guards: which processes work inside one folder. It is
// decided by the folder's identity, not by the text of a working-directory path, so neither a path
// too long to read nor another way to the same folder (a bind mount) hides a process, and every
// thread's working folder counts. A process that could have been judged but was not (its working
// folder unreadable although it is the user's, or the walk up from it failed) makes the answer
// incomplete: then no process may be taken as working elsewhere.
struct ProcessesInsideFolder {
    FileIdentity folder; // the folder asked about
    std::vector<ProcessInfoSnapshot> processes; // each has a thread working at or below the folder
    bool complete = false;

    // The answer of a table that cannot tell; the guards refuse on it.
    static ProcessesInsideFolder unknown(FileIdentity folder = {}) { return {folder, {}, false}; }

    // Whether a process works inside `expected`: nothing when the answer cannot say, because it is
    // incomplete and found none, or because it is about another folder.
    std::optional<bool> inUse(const FileIdentity& expected) const
    {
        if (folder != expected)
            return std::nullopt;
        if (!processes.empty())
            return true;
        return complete ? std::optional(false) : std::nullopt;
    }

    bool operator==(const ProcessesInsideFolder&) const = default;
};

} // namespace corvane
