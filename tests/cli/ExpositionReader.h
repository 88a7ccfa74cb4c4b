#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::ctl::test {

// A strict reader of Prometheus's text exposition format (0.0.4), the way the textfile collector
// reads a file: it throws ExpositionError naming the line for anything the format does not allow
// (bad names, bad escapes, a TYPE after its samples, a family split in two, a repeated series,
// a value that is not a number, text that is not UTF-8, a missing final line feed).
struct ExpositionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ExpositionSample {
    std::map<std::string, std::string> labels;
    double value = 0;
};

struct ExpositionFamily {
    std::string help;
    std::string type;
    std::vector<ExpositionSample> samples;
};

std::map<std::string, ExpositionFamily> readExposition(const std::string& text);

} // namespace corvane::ctl::test
