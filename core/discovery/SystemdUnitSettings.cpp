/*
 * Reads systemd unit text into the few settings discovery needs. apply() joins continued lines,
 * tracks the current section and overwrites a member when it meets an assignment it knows; other
 * members keep their values, so the unit file must be applied first and its drop-ins after it, in
 * order. ExecStart is split by commandWords() at once, while the working directory stays as
 * written until absoluteWorkingDirectory() interprets it.
 */
#include "discovery/SystemdUnitSettings.h"

namespace corvane {
namespace {

constexpr std::string_view blanks = " \t\r";

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(blanks);
    // Blank text must end here, because substr() throws when its start is npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Lines with a trailing backslash continue on the next, as systemd joins them.
std::vector<std::string> logicalLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string pending;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\\') {
            // The added space keeps the words on both sides apart: "ExecStart=/a\" followed by "b"
            // becomes "ExecStart=/a b".
            pending += std::string(line.substr(0, line.size() - 1)) + " ";
        } else {
            lines.push_back(pending + std::string(line));
            pending.clear();
        }
        start = end + 1;
    }
    if (!pending.empty())
        lines.push_back(pending);
    return lines;
}

} // namespace

void SystemdUnitSettings::apply(std::string_view unitText)
{
    // Starts false for each file, so a drop-in needs its own [Service] header before its settings
    // count.
    bool inService = false;
    for (const std::string& line : logicalLines(unitText)) {
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            inService = line == "[Service]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inService || equals == std::string::npos)
            continue;
        const std::string key(trimmed(std::string_view(line).substr(0, equals)));
        const std::string value(trimmed(std::string_view(line).substr(equals + 1)));
        // An empty value clears what an earlier file set; for ExecStart the empty word list does
        // the same.
        const auto setting = value.empty() ? std::nullopt : std::optional(value);
        if (key == "WorkingDirectory")
            workingDirectory = setting;
        else if (key == "User")
            user = setting;
        else if (key == "ExecStart")
            execStart = commandWords(value); // a service of the usual kind runs only the last one
    }
}

std::optional<std::string> SystemdUnitSettings::absoluteWorkingDirectory() const
{
    if (!workingDirectory)
        return std::nullopt;
    std::string_view path = *workingDirectory;
    if (path.starts_with('-'))
        path.remove_prefix(1);
    if (!path.starts_with('/'))
        return std::nullopt;
    return std::string(path);
}

std::vector<std::string> SystemdUnitSettings::commandWords(std::string_view value)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            word += value[++i];
            inWord = true;
        } else if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Marks a word even when nothing stands between the quotes, so "" yields an empty
            // argument.
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    if (words.empty())
        return words;
    const std::string& first = words.front();
    const std::size_t prefixLength = first.find_first_not_of("-@:+!");
    // Must be read before the next statement overwrites the word that the reference points to. For
    // "-@/bin/sh runner -c" the prefix length is 2 and "@" is found, so the words become "/bin/sh"
    // and "-c".
    const bool argv0Follows = first.substr(0, prefixLength).find('@') != std::string::npos;
    words.front() = prefixLength == std::string::npos ? std::string() : first.substr(prefixLength);
    if (argv0Follows && words.size() > 1)
        words.erase(words.begin() + 1);
    return words;
}

} // namespace corvane
