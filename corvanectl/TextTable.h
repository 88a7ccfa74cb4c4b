#pragma once

#include <string>
#include <vector>

namespace corvane::ctl {

// Rows of cells laid out in columns two spaces apart, each column as wide as its widest cell
// (counted in characters, not bytes); trailing blanks are dropped and every row ends in "\n".
// Line breaks and other controls in a cell are shown escaped, so no cell starts a line of its own.
std::string layOutTable(const std::vector<std::vector<std::string>>& rows, const std::string& indent = "");

} // namespace corvane::ctl
