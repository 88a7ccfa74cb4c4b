#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace corvane::fuzzing {

// A broken promise ends the run: libFuzzer reports the abort and keeps the input that caused it.
inline void require(bool condition, const char* promise)
{
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// The runner's own entries a work folder must never be, in ASCII lower case as the promises check
// them (the rule itself folds case further).
inline bool isRunnersOwnEntryName(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name == "bin" || name == "externals" || name == "_diag" || name == ".runner" || name.starts_with("bin.")
        || name.starts_with("externals.");
}

inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace corvane::fuzzing
