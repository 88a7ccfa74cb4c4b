#pragma once

#include <cctype>
#include <string>

namespace corvane::testing {

// A table case's words as a name gtest accepts ("a job stuck" -> "a_job_stuck"), so a failing case
// is printed by what it means.
inline std::string caseName(std::string words)
{
    for (char& ch : words)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return words;
}

} // namespace corvane::testing
