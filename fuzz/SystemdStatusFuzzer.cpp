// systemctl's answer to the status query; the units asked are the input's first line.
#include "FuzzSupport.h"

#include "commands/SystemdUnitStatus.h"

#include <algorithm>
#include <sstream>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    const std::size_t firstLine = std::min(text.find('\n'), text.size());
    std::vector<std::string> units;
    // Splitting on whitespace means repeated spaces add no empty unit, though a unit named twice
    // is kept twice.
    std::istringstream words{std::string(text.substr(0, firstLine))};
    for (std::string unit; words >> unit;)
        units.push_back(unit);
    // Without a newline firstLine is already the size, and substr would throw one past it. For
    // "ab" the start is capped at 2, which leaves an empty answer.
    const auto statuses = SystemdUnitStatus::parse(text.substr(std::min(firstLine + 1, text.size())), units);
    fuzzing::require(statuses.size() <= units.size(), "a status only for a unit asked");
    for (const auto& [unit, status] : statuses) {
        fuzzing::require(std::find(units.begin(), units.end(), unit) != units.end(), "a status only for a unit asked");
        // The pid may be absent, but runs must be present in each status.
        fuzzing::require(!status.pid || *status.pid > 0, "a main pid is positive");
        fuzzing::require(status.runs && *status.runs >= 0, "runs are counted");
    }
    return 0;
}
