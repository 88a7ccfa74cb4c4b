#pragma once

// Table cases that gtest prints and names by their words, not as the bytes of the struct.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

// After a case struct, in its namespace: gtest's messages show `expression` (of `row`) for it.
#define CORVANE_TABLE_CASE_PRINTS(Type, ...)                                                                 \
    [[maybe_unused]] inline void PrintTo(const Type& row, std::ostream* out) { *out << __VA_ARGS__; }

namespace corvane::testing {

// A case's printed words as a test name: letters and digits, each word after the first capitalised,
// and its place in the table (cases that print alike stay apart).
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const std::string words = ::testing::PrintToString(info.param);
    std::string name;
    bool capital = false;
    for (char c : words) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            capital = !name.empty();
            continue;
        }
        name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        capital = false;
    }
    return (name.empty() ? "case" : name.substr(0, 80)) + "_" + std::to_string(info.index);
}

} // namespace corvane::testing
