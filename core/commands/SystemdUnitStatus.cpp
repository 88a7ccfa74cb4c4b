/*
 * Turns the text that systemctl show prints into status records keyed by unit name. parse has
 * blocksOf cut the text into one key-value map per unit, pairs the maps with the units by
 * position, confirms each pair with answersFor and translates it with statusOf. A malformed line
 * or a wrong block count empties the whole result, while an unusable block costs only its own
 * unit. queriedProperties must keep listing the keys looked up here, since a key that was not
 * asked for reads as absent.
 */
#include "commands/SystemdUnitStatus.h"

#include <charconv>

namespace corvane::SystemdUnitStatus {
namespace {

using Block = std::unordered_map<std::string, std::string>;

// One block per unit, separated by blank lines; none at all when a line is not "Key=Value".
std::optional<std::vector<Block>> blocksOf(std::string_view text)
{
    std::vector<Block> blocks(1);
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a final newline find gives npos, which min turns into the text's size; start
        // then lands past the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            // A new block opens only once the current one has entries, so leading, doubled or
            // trailing blank lines cannot upset the count that parse compares.
            if (!blocks.back().empty())
                blocks.emplace_back();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        // The split is at the first "=", so "A=b=c" gives the value "b=c". If a key repeats within
        // a block, emplace keeps the first value.
        blocks.back().emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

template <class Number>
std::optional<Number> numberIn(const Block& block, const std::string& key)
{
    const auto found = block.find(key);
    if (found == block.end())
        return std::nullopt;
    Number value{};
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check is what rejects
    // "12x" instead of reading 12.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string valueIn(const Block& block, const std::string& key)
{
    const auto found = block.find(key);
    return found == block.end() ? std::string() : found->second;
}

// Whether the block answers for `unit`: its Id, or one of its Names (an alias asked for).
bool answersFor(const Block& block, const std::string& unit)
{
    if (valueIn(block, "Id") == unit)
        return true;
    // The spaces around both sides make the search match whole names only: "a.service" is not
    // found in "ba.service".
    const std::string names = " " + valueIn(block, "Names") + " ";
    return names.find(" " + unit + " ") != std::string::npos;
}

std::optional<LaunchdStatus> statusOf(const Block& block)
{
    const auto pid = numberIn<std::int32_t>(block, "MainPID");
    const auto restarts = numberIn<std::int64_t>(block, "NRestarts");
    const auto code = numberIn<std::int32_t>(block, "ExecMainCode");
    const auto status = numberIn<std::int32_t>(block, "ExecMainStatus");
    if (!pid || !restarts || !code || !status || valueIn(block, "LoadState") != "loaded")
        return std::nullopt;
    constexpr std::int32_t exited = 1, killed = 2, dumped = 3;
    LaunchdStatus result;
    result.state = valueIn(block, "SubState") == "running" ? "running" : "not running";
    if (*pid > 0)
        result.pid = pid;
    if (*code == exited)
        result.lastExitStatus = status;
    else if (*code == killed || *code == dumped)
        result.lastExitStatus = -*status;
    // Presence is tested, not value, so an exit status of 0 still counts as a run. A first-time
    // running unit with MainPID 812 and NRestarts 2 gives 3; one that never started gives 0.
    result.runs = *restarts + (result.lastExitStatus || result.pid ? 1 : 0);
    return result;
}

} // namespace

std::vector<std::string> queriedProperties()
{
    return {"Id",           "Names",          "LoadState", "ActiveState",      "SubState",
            "MainPID",      "NRestarts",      "ExecMainStatus", "ExecMainCode", "Result",
            "WorkingDirectory", "User",       "FragmentPath"};
}

std::unordered_map<std::string, LaunchdStatus> parse(std::string_view showOutput, const std::vector<std::string>& units)
{
    std::unordered_map<std::string, LaunchdStatus> statuses;
    const std::optional<std::vector<Block>> blocks = blocksOf(showOutput);
    // systemctl answers one block per unit asked, in the order asked.
    if (!blocks || blocks->size() != units.size())
        return statuses;
    // The key is the name that was asked for, so a unit queried by an alias is found under that
    // alias, not its Id.
    for (std::size_t i = 0; i < units.size(); ++i)
        if (answersFor((*blocks)[i], units[i]))
            if (auto status = statusOf((*blocks)[i]))
                statuses.emplace(units[i], *status);
    return statuses;
}

} // namespace corvane::SystemdUnitStatus
