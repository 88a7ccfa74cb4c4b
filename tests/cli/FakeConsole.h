#pragma once

#include "Console.h"

#include <deque>
#include <optional>
#include <string>

namespace corvane::ctl::test {

// A console that records what was written and answers questions from a script of typed lines.
class FakeConsole : public Console {
public:
    void out(const std::string& text) override { output += text; }
    void err(const std::string& text) override { errors += text; }
    bool isTerminal() const override { return terminal; }
    std::optional<std::string> readLine() override
    {
        ++questions;
        if (typed.empty())
            return std::nullopt;
        std::string line = typed.front();
        typed.pop_front();
        return line;
    }

    std::string output;
    std::string errors;
    bool terminal = false;
    std::deque<std::string> typed;
    int questions = 0;
};

} // namespace corvane::ctl::test
