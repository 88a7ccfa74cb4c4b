#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace corvane::testing {

// A real process working inside a folder in one of the ways the process table must see through
// (see tests/support/programs/FolderOccupant.cpp); ended, and waited for, when it goes.
class FolderOccupant {
public:
    enum class Way {
        workingDirectory,
        notDumpable,
        threadOnly,
        deeperThanPathMax,
        bindMountAlias, // needs root; `alias` is an empty folder to bind the folder at, `sub` below it
    };

    FolderOccupant(Way way, const std::filesystem::path& folder, std::optional<uid_t> user = std::nullopt,
                   const std::filesystem::path& alias = {}, const std::string& sub = {});
    ~FolderOccupant();
    FolderOccupant(const FolderOccupant&) = delete;
    FolderOccupant& operator=(const FolderOccupant&) = delete;

    // Whether it said it works there; what it wrote to standard error otherwise.
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace corvane::testing
