#include "commands/LaunchdStatus.h"

#include <algorithm>
#include <charconv>

namespace corvane {
namespace {

// Length of the line break starting at `at`, or 0: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
std::size_t lineBreakLength(std::string_view text, std::size_t at)
{
    switch (text[at]) {
    case '\n': case '\v': case '\f': case '\r':
        return 1;
    }
    std::string_view rest = text.substr(at);
    if (rest.starts_with("\xC2\x85"))
        return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

std::string_view trimmedOfSpacesAndTabs(std::string_view line)
{
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The whole text as a decimal integer of type T: an optional sign, then digits only.
template <class T>
std::optional<T> wholeInteger(std::string_view text)
{
    std::string_view digits = text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars takes a "-" but not a "+".
    std::string_view number = text.starts_with('+') ? digits : text;
    T value{};
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

// A line whose number does not parse changes nothing.
template <class T>
void takeInteger(std::string_view line, std::string_view prefix, std::optional<T>& field)
{
    if (!line.starts_with(prefix))
        return;
    if (auto value = wholeInteger<T>(line.substr(prefix.size())))
        field = value;
}

void readLine(std::string_view line, LaunchdStatus& status)
{
    constexpr std::string_view statePrefix = "state = ";
    if (line.starts_with(statePrefix)) {
        status.state = std::string(line.substr(statePrefix.size()));
        return;
    }
    // The prefixes exclude one another, so at most one of these takes the line.
    takeInteger(line, "pid = ", status.pid);
    takeInteger(line, "last exit code = ", status.lastExitStatus);
    takeInteger(line, "runs = ", status.runs);
}

} // namespace

LaunchdStatus LaunchdStatus::parse(std::string_view launchctlOutput)
{
    LaunchdStatus status;
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at <= launchctlOutput.size();) {
        std::size_t breakLength = at < launchctlOutput.size() ? lineBreakLength(launchctlOutput, at) : 1;
        if (breakLength == 0) {
            ++at;
            continue;
        }
        readLine(trimmedOfSpacesAndTabs(launchctlOutput.substr(lineStart, at - lineStart)), status);
        at += breakLength;
        lineStart = at;
    }
    return status;
}

} // namespace corvane
