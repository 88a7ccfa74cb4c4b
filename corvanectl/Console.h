#pragma once

#include <optional>
#include <string>

namespace corvane::ctl {

// Where corvanectl talks to its user, abstract so the commands can be tested without a terminal.
class Console {
public:
    virtual ~Console() = default;

    // Text for people: no control character in it reaches the terminal or the pipe raw.
    virtual void out(const std::string& text) = 0;
    // JSON and metrics, written as they are: their own escapes keep control characters out.
    virtual void outVerbatim(const std::string& text) { out(text); }
    // Errors and refusals, as `out`.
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
    void outVerbatim(const std::string& text) override;
    void err(const std::string& text) override;
    bool isTerminal() const override;
    std::optional<std::string> readLine() override;
};

} // namespace corvane::ctl
