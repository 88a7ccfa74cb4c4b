#pragma once

#include "filesystem/FileSystemReader.h"
#include "layout/CleanupSection.h"
#include "layout/RunnerNames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the entries of a runner folder are: the runner's own programs, its work folder and its
// logs. The disk measurement, the cleanup plan and the cleanup guard all ask here, so what is
// measured as reclaimable, what is planned and what is approved agree by construction; the process
// table, the sampler and discovery ask here what the runner's programs are called.
namespace corvane::RunnerFolderLayout {

// Whether a file name is one of the two programs' names.
bool isRunnerProgramName(std::string_view fileName);
// Whether an executable's last path component is one of the two programs' names.
bool isRunnerProgram(const std::filesystem::path& executable);

// What an entry directly inside the work folder is, by its name.
enum class WorkEntry {
    checkout, // a name not beginning with "_": a job's checkout
    toolCache, // "_tool"
    actions, // "_actions"
    temp, // "_temp"
    bookkeeping, // any other name beginning with "_": the runner's own, never cleaned
};
WorkEntry workEntryOf(std::string_view name);

// The section whose clean takes the entry; nothing for the runner's bookkeeping.
std::optional<CleanupSection> sectionOf(WorkEntry entry);

// Whether a clean empties the entry but keeps the folder itself ("_tool", "_actions", "_temp").
bool isEmptiedNotRemoved(WorkEntry entry);

// "bin", "externals", and their versioned copies ("bin.2.311.0", "externals.2.311.0").
bool isBinariesEntryName(std::string_view name);

// Why a configured work folder cannot be cleaned.
enum class WorkFolderProblem {
    notAPlainName, // empty, "." or "..", a path (absolute or with "/"), a control character, not UTF-8
    runnersOwnEntry, // "bin", "externals", "_diag", ".runner", a secret file, a script, ...
};

// Nothing when `workFolderName` names a folder a clean may empty: a plain folder name that is
// none of the runner's own entries. The runner's names are compared ignoring case, as a
// case-insensitive file system (macOS's by default) takes "Bin" for "bin".
std::optional<WorkFolderProblem> workFolderProblem(std::string_view workFolderName);

// The sentence that says why a runner has no cleanable work folder.
std::string workFolderProblemText(WorkFolderProblem problem, std::string_view workFolderName);

// The time a log name of the runner's own form carries ("Runner_20240102-153000-utc.log", with
// `prefix` "Runner_"), as the number yyyymmddhhmmss, which orders like the time; nothing for any
// other name or an impossible date.
std::optional<std::uint64_t> logTime(std::string_view name, std::string_view prefix);

// One entry of "_diag" as the log rules see it.
struct DiagEntry {
    std::string name;
    bool isPlainFile = false; // neither a folder nor a symbolic link
    std::optional<Date> modificationTime = {}; // nothing when unknown
};

// The "_diag" logs the runner may still be writing: of each of the runner's and the worker's logs
// of the runner's own form, the newest by the time in its name and the one modified last. Both
// are kept, as a name dated ahead (a clock that was wrong) would otherwise outrank the log being
// written. Modification times that tie are told apart by the names' times.
struct CurrentLogs {
    std::optional<std::string> runner;
    std::optional<std::string> worker;
    std::optional<std::string> runnerModifiedLast;
    std::optional<std::string> workerModifiedLast;

    bool contains(std::string_view name) const
    {
        return name == runner || name == worker || name == runnerModifiedLast || name == workerModifiedLast;
    }
};
CurrentLogs currentLogs(const std::vector<DiagEntry>& entries);

// Whether a "_diag" entry is an old log a clean may delete: a plain file with the extension
// "log" that is not a current log, nor named like the runner's or worker's logs without their
// form (such a name could be the log being written, so it is kept).
bool isOldLog(const DiagEntry& entry, const CurrentLogs& current);

// A "_diag" folder as the log rules see it; empty, and not `listed`, when it cannot be listed.
struct DiagListing {
    std::vector<DirectoryEntry> entries; // with the reader's facts, in listing order
    CurrentLogs current;
    bool listed = false;

    bool isOldLog(std::size_t index) const;
};
DiagListing readDiagFolder(const FileSystemReader& fileReader, const std::filesystem::path& diagFolder);

} // namespace corvane::RunnerFolderLayout
