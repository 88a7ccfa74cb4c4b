// The names in a runner's "_diag", which the runner writes but anyone working in the folder can add
// to: one per line, "dir NAME" for a folder and "link NAME" for a link. The current logs must be the
// runner's own by their time, and nothing else than an old log file may be taken for one.
#include "FuzzSupport.h"

#include "InMemoryFileSystem.h"
#include "layout/RunnerFolderLayout.h"

#include <cstdio>

using namespace corvane;
using fuzzing::require;
using RunnerFolderLayout::DiagEntry;

namespace {

constexpr std::string_view diag = "/r/_diag";
constexpr std::size_t maximumLines = 100;

// The name the runner gives a log started at `time` (yyyymmddhhmmss).
std::string logNameAt(std::string_view prefix, std::uint64_t time)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%08llu-%06llu", static_cast<unsigned long long>(time / 1000000),
                  static_cast<unsigned long long>(time % 1000000));
    return std::string(prefix) + stamp + "-utc.log";
}

void requireNewest(const std::optional<std::string>& current, std::string_view prefix, const std::vector<DiagEntry>& entries)
{
    std::optional<std::uint64_t> newest;
    for (const DiagEntry& entry : entries) {
        auto time = RunnerFolderLayout::logTime(entry.name, prefix);
        if (time) {
            require(logNameAt(prefix, *time) == entry.name, "a log's time reads back to its name");
            if (entry.isPlainFile && (!newest || *time > *newest))
                newest = time;
        }
    }
    require(current.has_value() == newest.has_value(), "there is a current log when a log file of the runner's form is there");
    if (current)
        require(RunnerFolderLayout::logTime(*current, prefix) == newest, "the current log is the newest by its time");
}

std::vector<DiagEntry> entriesOf(std::string_view input, testing::InMemoryFileSystem& fileSystem)
{
    std::vector<DiagEntry> entries;
    fileSystem.addFolder(std::string(diag));
    for (std::size_t line = 0; !input.empty() && line < maximumLines; ++line) {
        std::string_view text = input.substr(0, input.find('\n'));
        input.remove_prefix(std::min(input.size(), text.size() + 1));
        const bool folder = text.starts_with("dir "), link = text.starts_with("link ");
        const std::string name(folder ? text.substr(4) : link ? text.substr(5) : text);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || fileSystem.fileExists(std::string(diag) + "/" + name))
            continue;
        const std::string path = std::string(diag) + "/" + name;
        folder ? fileSystem.addFolder(path) : link ? fileSystem.addLink(path, "/elsewhere") : fileSystem.addFile(path, 1);
        entries.push_back({name, !folder && !link});
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testing::InMemoryFileSystem fileSystem;
    const std::vector<DiagEntry> entries = entriesOf(fuzzing::textOf(data, size), fileSystem);
    const RunnerFolderLayout::CurrentLogs current = RunnerFolderLayout::currentLogs(entries);
    requireNewest(current.runner, "Runner_", entries);
    requireNewest(current.worker, "Worker_", entries);
    for (const DiagEntry& entry : entries) {
        if (!RunnerFolderLayout::isOldLog(entry, current))
            continue;
        require(entry.isPlainFile && entry.name.ends_with(".log"), "an old log is a log file");
        require(!current.contains(entry.name), "a current log is never old");
        for (std::string_view prefix : {"Runner_", "Worker_"})
            require(!entry.name.starts_with(prefix) || RunnerFolderLayout::logTime(entry.name, prefix),
                    "a runner or worker log name without the runner's form is never old");
    }
    // The folder read through a reader comes to the same answer, entry for entry.
    const RunnerFolderLayout::DiagListing listing = RunnerFolderLayout::readDiagFolder(fileSystem, std::string(diag));
    require(listing.current.runner == current.runner && listing.current.worker == current.worker,
            "the listing finds the same current logs");
    return 0;
}
