#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A service manager's printed answer as text; none when it is not valid UTF-8 (the answer is
// then not read at all, and the previous status stays).
std::optional<std::string> decodedUTF8(const std::vector<std::uint8_t>& bytes);

} // namespace corvane
