#pragma once

#include <string>
#include <string_view>

namespace corvane::NameCollation {

// A key whose byte order is the user's locale's order of names, ignoring case (names that differ
// only in case get equal keys). Safe to call from any thread.
std::string sortKey(std::string_view name);

} // namespace corvane::NameCollation
