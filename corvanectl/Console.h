#pragma once

#include <optional>
#include <string>

namespace corvane::ctl {

// Where corvanectl talks to its user, abstract so the commands can be tested without a terminal.
class Console {
public:
    virtual ~Console() = default;

    virtual void out(const std::string& text) = 0;
    // Errors and refusals.
    virtual void err(const std::string& text) = 0;
    // Whether standard input is a terminal someone can answer a question on.
    virtual bool isTerminal() const = 0;
    // One line the user typed, without its line feed; none at the end of input.
    virtual std::optional<std::string> readLine() = 0;
};

// The process's standard streams.
class StandardConsole : public Console {
public:
    void out(const std::string& text) override;
    void err(const std::string& text) override;
    bool isTerminal() const override;
    std::optional<std::string> readLine() override;
};

} // namespace corvane::ctl
