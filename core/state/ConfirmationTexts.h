#pragma once

#include "layout/CleanupSection.h"
#include "state/CleanupSectionTexts.h"
#include "state/PlatformTexts.h"
#include "state/RunnerSnapshot.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// What each confirmation screen says, built once for the popover and the command line, so a
// wording reaches both. Each front end only lays the texts out: widgets, or lines on a terminal.
// Names and folders in them are already on one line (DisplayText::oneLine); the reinstate labels
// stay as the user typed them, for the field that edits them.

// A figure under its caption: "Frees" over "910 MB".
struct CaptionedFigure {
    std::string caption;
    std::string figure;
};

// What happens once confirmed, in order, under a heading; the steps are numbered or ticked.
struct StepsText {
    std::string heading;
    std::vector<std::string> steps;
    bool ticked = false; // true: each step with a check mark, not a number
};

// A caption beside its value: "Repo" and "octo-org/build-tools".
struct DetailLine {
    std::string label;
    std::string value;
};

// The figures of a clean, which follow what is ticked: what it frees, the summary under it, and
// the confirming button's label, before and while the clean runs.
struct CleanTotalsText {
    CaptionedFigure freed;     // "Frees", "910 MB"
    std::string summary;       // "3 of 4 sections · Can't be undone"
    std::string confirmLabel;  // "Clean 910 MB"
    std::string workingLabel;  // "Cleaning"
};

// A section of the one-runner clean: its title and explanation, what it holds, and whether it is ticked.
struct CleanSectionLine {
    CleanupSectionText section;
    std::string size;
    bool ticked = false;
};

struct CleanOneRunnerText {
    std::string title;    // "Clean web-idle"
    std::string subtitle; // "Idle · octo-org/build-tools", the folder's name without a repository
    CleanTotalsText totals;
    std::vector<CleanSectionLine> sections; // in the order of cleanupSectionTexts
    // Why the work folder's sections hold nothing, when the configured work folder is none a
    // clean may empty.
    std::optional<std::string> workFolderNote;
    StepsText whatHappens;
};

// A runner of the inactive clean: its name, what the clean does to it, what it frees from it.
struct CleanInactiveRunnerLine {
    std::string name;
    std::string hint;
    std::string size;
    bool ticked = false;
};

// The option to take the old logs too, and what they add up to over the ticked runners ("+65 MB").
struct OldLogsOptionText {
    std::string label;
    std::string size;
    bool ticked = false;
};

struct CleanInactiveText {
    std::string title;
    std::string subtitle;
    CleanTotalsText totals;
    std::vector<CleanInactiveRunnerLine> runners; // in the order given
    OldLogsOptionText oldLogs;
    std::string note;
};

// The warning of a stop or restart that fails a running job, and the acknowledgement it asks for.
struct BusyJobWarningText {
    std::string warning;
    std::string acknowledgement;
};

struct ServiceActionText {
    std::string title;    // "Stop web-idle"
    std::string subtitle; // the repository, or the runner's folder without one
    std::optional<BusyJobWarningText> busyJobWarning;
    std::string confirmLabel; // "Stop"
};

// What goes to the Trash: the heading, the folder's size and path, and what the folder holds.
struct TrashText {
    std::string heading;
    std::string size;
    std::string path;
    std::string contents;
};

struct RemovalText {
    std::string title; // "Remove web-idle from this Mac"
    std::string subtitle;
    TrashText trash;
    StepsText whatHappens;
    std::string note;
    std::string confirmLabel;
    std::string workingLabel;
};

struct ReinstateText {
    std::string title;
    std::string subtitle;
    DetailLine repo;   // "unknown" without a repository
    DetailLine name;
    DetailLine labels; // the labels text as given
    DetailLine folder;
    std::string note;
    StepsText whatHappens;
    std::string confirmLabel;
    std::string workingLabel;
};

namespace ConfirmationTexts {

// Cleaning one runner of the given sections; the sizes come from its last measurement (0 MB without one).
CleanOneRunnerText cleanOneRunner(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections);

// Cleaning every listed runner whose id is selected, with or without the old logs.
CleanInactiveText cleanInactive(const std::vector<RunnerSnapshot>& runners, const std::set<std::string>& selectedIDs,
                                bool includeOldLogs);

// `actionWord` is "Start", "Stop" or "Restart"; the busy-job warning stands only when `warnsOfBusyJob`.
ServiceActionText serviceAction(const RunnerSnapshot& runner, const std::string& actionWord, bool warnsOfBusyJob);

// `texts` names the computer ("this Mac").
RemovalText removal(const RunnerSnapshot& runner, const PlatformTexts& texts = PlatformTexts());

ReinstateText reinstate(const RunnerSnapshot& runner, const std::string& labelsText);

} // namespace ConfirmationTexts
} // namespace corvane
