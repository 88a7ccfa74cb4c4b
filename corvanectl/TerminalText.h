#pragma once

#include <string>

namespace corvane::ctl {

// Text fit for a terminal: every control character but the line feed and the tab (C0, DEL, C1,
// as escape sequences begin with them) becomes U+FFFD, and so do bytes that are not UTF-8. Names
// and job titles come from runner folders and from GitHub; written raw, an escape sequence in one
// could move the cursor and rewrite what a confirmation screen shows.
std::string terminalSafe(const std::string& text);

} // namespace corvane::ctl
