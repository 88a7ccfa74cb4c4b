#pragma once

#include "layout/CleanupSection.h"

#include <set>

namespace corvane {

// A cleanup section as the user meets it: its name on the command line and in element names, its
// title, and what cleaning it means.
struct CleanupSectionText {
    CleanupSection section;
    const char* name;
    const char* title;
    const char* explanation;
    bool comesBack; // false: what it holds is gone for good
};

// The four sections in the order the one-runner clean screen lists them.
inline constexpr CleanupSectionText cleanupSectionTexts[] = {
    {CleanupSection::checkouts, "checkouts", "Checkouts", "Comes back: the next job checks out again", true},
    {CleanupSection::toolCache, "toolCache", "Tool cache", "Comes back: setup actions download again", true},
    {CleanupSection::actionsAndTemp, "actionsAndTemp", "Actions and temp files", "Comes back at the next job", true},
    {CleanupSection::oldLogs, "oldLogs", "Old logs", "Gone for good: past jobs' runner logs", false},
};

// What a clean takes unless the user asks for more: every section whose content comes back.
inline std::set<CleanupSection> defaultCleanSections()
{
    std::set<CleanupSection> sections;
    for (const CleanupSectionText& text : cleanupSectionTexts)
        if (text.comesBack)
            sections.insert(text.section);
    return sections;
}

} // namespace corvane
