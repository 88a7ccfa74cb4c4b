/*
 * Decides from names, file kinds and modification times what the entries of a runner folder are.
 * Work-folder entries go from name to WorkEntry to CleanupSection, while a configured work
 * folder's name is first checked for form and then against the runner's own names. For "_diag",
 * readDiagFolder lists the folder, adds modification times to the runner's logs and has
 * currentLogs pick the newest ones; isOldLog then tests entries against that choice. The choice
 * must therefore be made over the whole listing before an entry is judged.
 */
#include "layout/RunnerFolderLayout.h"

#include "common/DisplayText.h"
#include "filesystem/Paths.h"
#include "filesystem/SecretFiles.h"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <chrono>
#include <utility>

namespace corvane::RunnerFolderLayout {
namespace {

// The entries the runner's package and its configuration put in the runner folder, besides
// "bin", "externals" and their versioned copies; in lower case.
constexpr std::string_view runnersOwnNames[] = {
    // its logs and its configuration (the secret files are SecretFiles')
    diagFolderName, ".runner", ".service", ".setup_info", ".runner_migrated", ".credentials_migrated",
    // its scripts
    "config.sh", "config.cmd", "env.sh", "run.sh", "run.cmd", "run-helper.sh", "run-helper.sh.template",
    "run-helper.cmd.template", "safe_sleep.sh", "svc.sh",
};

// Valid UTF-8 without control characters: a name a folder can have and a screen can show.
bool isPrintableUTF8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // U8_NEXT moves `i` past one whole character, so the loop has no step of its own. It sets `c`
    // negative for ill-formed bytes, which is why that test stands before the cast to an unsigned
    // type.
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || DisplayText::isUnsafeToShow(static_cast<char32_t>(c)))
            return false;
    }
    return true;
}

bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && isPrintableUTF8(name);
}

// Unicode case folding, so that "BIN" and "externalſ" meet "bin" and "externals".
std::string folded(std::string_view name)
{
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())))
        .foldCase()
        .toUTF8String(result);
    return result;
}

bool isRunnersOwnName(std::string_view name)
{
    // The name is folded once and compared with lists kept in lower case; an entry added there
    // with a capital letter would never match.
    const std::string lower = folded(name);
    if (isBinariesEntryName(lower))
        return true;
    for (std::string_view own : runnersOwnNames)
        if (lower == own)
            return true;
    for (std::string_view secret : SecretFiles::all)
        if (lower == secret)
            return true;
    return false;
}

// `count` decimal digits at `text[at]`.
std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count)
{
    // There is no bounds check here: the caller must make sure that `text` has at least `at +
    // count` characters. Signs and spaces are refused like any other non-digit.
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

bool isTimeOfDay(unsigned hour, unsigned minute, unsigned second) { return hour < 24 && minute < 60 && second < 60; }

bool isDate(unsigned year, unsigned month, unsigned day)
{
    using namespace std::chrono;
    // The calendar check knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 and
    // month 13 do not. Two-digit input stays at 99 or below, which the month and day types can
    // hold.
    return year_month_day{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month}, std::chrono::day{day}}.ok();
}

DiagEntry diagEntryOf(const DirectoryEntry& entry)
{
    return {paths::lastPathComponent(entry.url), !entry.isSymbolicLink && !entry.isDirectory};
}

// The prefixes of the listener's and the worker's log names.
constexpr std::string_view listenerLogPrefix = "Runner_";
constexpr std::string_view workerLogPrefix = "Worker_";

bool isRunnersLogName(std::string_view name)
{
    return logTime(name, listenerLogPrefix) || logTime(name, workerLogPrefix);
}

// The entry with the modification time, for a log of the runner's form only: the rules need no
// other, and "_diag" can hold many files.
DiagEntry diagEntryWithTime(const DirectoryEntry& entry, const FileSystemReader& fileReader)
{
    DiagEntry diagEntry = diagEntryOf(entry);
    if (!diagEntry.isPlainFile || !isRunnersLogName(diagEntry.name))
        return diagEntry;
    // Nothing when gone or unreadable since the listing: it cannot be the one modified last.
    diagEntry.modificationTime = fileReader.modificationTime(entry.url);
    return diagEntry;
}

// The newest log of one prefix, by an ordering key; the key is nothing for an entry not taken.
template<typename Key>
class NewestLog {
public:
    void offer(const DiagEntry& entry, const std::optional<Key>& key)
    {
        // The strict comparison keeps the entry offered first when two keys are equal.
        if (key && (!newestKey_ || *key > *newestKey_)) {
            name_ = entry.name;
            newestKey_ = key;
        }
    }
    const std::optional<std::string>& name() const { return name_; }

private:
    std::optional<std::string> name_;
    std::optional<Key> newestKey_;
};

struct LogsOfPrefix {
    NewestLog<std::uint64_t> byName;
    // Pairs compare the modification time first and look at the time in the name only when those
    // are equal.
    NewestLog<std::pair<Date, std::uint64_t>> byModification;

    void offer(const DiagEntry& entry, std::string_view prefix)
    {
        // A name without this prefix or form gives no time and so enters neither ranking. A log
        // whose modification time is unknown still competes by name.
        auto time = logTime(entry.name, prefix);
        byName.offer(entry, time);
        if (time && entry.modificationTime)
            byModification.offer(entry, std::pair(*entry.modificationTime, *time));
    }
};

} // namespace

bool isRunnerProgramName(std::string_view fileName)
{
    return fileName == listenerProgramName || fileName == workerProgramName;
}

bool isRunnerProgram(const std::filesystem::path& executable)
{
    return isRunnerProgramName(paths::lastPathComponent(executable));
}

WorkEntry workEntryOf(std::string_view name)
{
    // The comparison is exact, so "_Tool" is not the tool cache: it falls through to bookkeeping,
    // which no section takes.
    if (name == "_tool")
        return WorkEntry::toolCache;
    if (name == "_actions")
        return WorkEntry::actions;
    if (name == "_temp")
        return WorkEntry::temp;
    return name.starts_with("_") ? WorkEntry::bookkeeping : WorkEntry::checkout;
}

std::optional<CleanupSection> sectionOf(WorkEntry entry)
{
    switch (entry) {
    case WorkEntry::checkout:
        return CleanupSection::checkouts;
    case WorkEntry::toolCache:
        return CleanupSection::toolCache;
    case WorkEntry::actions:
    case WorkEntry::temp:
        return CleanupSection::actionsAndTemp;
    case WorkEntry::bookkeeping:
        break;
    }
    return std::nullopt;
}

bool isEmptiedNotRemoved(WorkEntry entry)
{
    return entry == WorkEntry::toolCache || entry == WorkEntry::actions || entry == WorkEntry::temp;
}

bool isBinariesEntryName(std::string_view name)
{
    // The dot is part of the prefix so that only versioned copies match: "bin.2.311.0" does,
    // "binary" does not. Callers that want case ignored must fold the name first, as
    // isRunnersOwnName does.
    return name == "bin" || name == "externals" || name.starts_with("bin.") || name.starts_with("externals.");
}

std::optional<WorkFolderProblem> workFolderProblem(std::string_view workFolderName)
{
    // The form is checked first, so only valid UTF-8 reaches the case folding, and a name such as
    // "bin/x" is reported as not plain rather than as the runner's own.
    if (!isPlainName(workFolderName))
        return WorkFolderProblem::notAPlainName;
    if (isRunnersOwnName(workFolderName))
        return WorkFolderProblem::runnersOwnEntry;
    return std::nullopt;
}

std::string workFolderProblemText(WorkFolderProblem problem, std::string_view workFolderName)
{
    const std::string name(workFolderName);
    switch (problem) {
    case WorkFolderProblem::notAPlainName:
        return "Its work folder \"" + name + "\" is not a folder name inside the runner folder, so it is not cleaned.";
    case WorkFolderProblem::runnersOwnEntry:
        return "Its work folder \"" + name + "\" is one of the runner's own folders or files, so it is not cleaned.";
    }
    return {};
}

std::optional<std::uint64_t> logTime(std::string_view name, std::string_view prefix)
{
    // prefix, "yyyyMMdd-HHmmss", "-utc.log": the name the runner gives each log it starts.
    constexpr std::string_view suffix = "-utc.log";
    // The exact length is settled before any character is read by position, which keeps the index
    // below and the calls of digits() inside the name. With "Runner_" it is 7 + 15 + 8 = 30
    // characters.
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 15 + suffix.size() || !name.ends_with(suffix)
        || name[prefix.size() + 8] != '-')
        return std::nullopt;
    const std::size_t at = prefix.size();
    auto year = digits(name, at, 4), month = digits(name, at + 4, 2), day = digits(name, at + 6, 2);
    auto hour = digits(name, at + 9, 2), minute = digits(name, at + 11, 2), second = digits(name, at + 13, 2);
    if (!year || !month || !day || !hour || !minute || !second || !isDate(*year, *month, *day)
        || !isTimeOfDay(*hour, *minute, *second))
        return std::nullopt;
    // Each step shifts by two decimal places: 2024, 1 and 2 become 20240102, and 15:30:00 makes it
    // 20240102153000. The `ull` moves the arithmetic to 64 bits, as the result does not fit in 32.
    return ((((*year * 100ull + *month) * 100 + *day) * 100 + *hour) * 100 + *minute) * 100 + *second;
}

CurrentLogs currentLogs(const std::vector<DiagEntry>& entries)
{
    LogsOfPrefix runner, worker;
    for (const DiagEntry& entry : entries) {
        if (!entry.isPlainFile)
            continue;
        runner.offer(entry, listenerLogPrefix);
        worker.offer(entry, workerLogPrefix);
    }
    // The order must follow the fields of CurrentLogs: both names by log time, then both by
    // modification. One log often fills both places of its kind, and a place stays empty when no
    // log qualified.
    return {runner.byName.name(), worker.byName.name(), runner.byModification.name(), worker.byModification.name()};
}

bool isOldLog(const DiagEntry& entry, const CurrentLogs& current)
{
    if (!entry.isPlainFile || paths::pathExtension(entry.name) != "log" || current.contains(entry.name))
        return false;
    // A prefixed name that gives no time is kept: "Runner_20240230-120000-utc.log" carries an
    // impossible date and so is not old. A plain "other.log" has neither prefix and is old.
    for (std::string_view prefix : {listenerLogPrefix, workerLogPrefix})
        if (entry.name.starts_with(prefix) && !logTime(entry.name, prefix))
            return false;
    return true;
}

bool DiagListing::isOldLog(std::size_t index) const
{
    // The entry is rebuilt without its modification time, which isOldLog does not read; the times
    // have already had their effect in `current`. The index must be within `entries`.
    return RunnerFolderLayout::isOldLog(diagEntryOf(entries[index]), current);
}

DiagListing readDiagFolder(const FileSystemReader& fileReader, const std::filesystem::path& diagFolder)
{
    DiagListing listing;
    try {
        listing.entries = fileReader.contentsOfDirectoryWithAttributes(diagFolder);
    } catch (...) {
        // `listed` is still false here, which lets a caller tell a failed listing from an empty
        // folder.
        return listing;
    }
    listing.listed = true;
    std::vector<DiagEntry> logEntries;
    logEntries.reserve(listing.entries.size());
    for (const DirectoryEntry& entry : listing.entries)
        logEntries.push_back(diagEntryWithTime(entry, fileReader));
    listing.current = currentLogs(logEntries);
    return listing;
}

} // namespace corvane::RunnerFolderLayout
