#include "Console.h"

#include "TerminalText.h"

#include <unistd.h>

#include <iostream>

namespace corvane::ctl {

namespace {

// A pipe or a file gets the bytes as they are (JSON and metrics are escaped already); a terminal
// gets no control sequences.
void write(std::ostream& stream, int descriptor, const std::string& text)
{
    stream << (::isatty(descriptor) == 1 ? terminalSafe(text) : text) << std::flush;
}

} // namespace

void StandardConsole::out(const std::string& text)
{
    write(std::cout, STDOUT_FILENO, text);
}

void StandardConsole::err(const std::string& text)
{
    write(std::cerr, STDERR_FILENO, text);
}

bool StandardConsole::isTerminal() const
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> StandardConsole::readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return line;
}

} // namespace corvane::ctl
