#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The settings of a unit's [Service] section that discovery reads, as systemd would have them
// after the unit file and its drop-ins: the last assignment wins, an empty one resets.
struct SystemdUnitSettings {
    std::optional<std::string> workingDirectory; // as written, prefixes kept
    std::vector<std::string> execStart;          // the program and its arguments, unquoted
    std::optional<std::string> user;

    // Applies one file's text on top of what earlier files set.
    void apply(std::string_view unitText);

    // The working directory as a path: none when unset, not absolute, or "~" (the user's home,
    // which discovery does not guess). A leading "-" (missing folder allowed) is dropped.
    std::optional<std::string> absoluteWorkingDirectory() const;

    // ExecStart's words: systemd's quoting ('…', "…", backslash) undone and the command's
    // prefixes ("-", "@", ":", "+", "!") removed; after "@" the second word is argv[0] and
    // is dropped, so the first word is always the program.
    static std::vector<std::string> commandWords(std::string_view value);

    bool operator==(const SystemdUnitSettings&) const = default;
};

} // namespace corvane
