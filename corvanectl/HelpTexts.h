#pragma once

#include <string>

namespace corvane::ctl {

// The --help text of the program, and of each command by its name; none for an unknown name.
std::string programHelp();
const char* commandHelp(const std::string& command);

} // namespace corvane::ctl
