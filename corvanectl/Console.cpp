#include "Console.h"

#include "common/DisplayText.h"

#include <unistd.h>

#include <iostream>

namespace corvane::ctl {

namespace {

// A terminal and a pipe alike get no control sequences: what reads a pipe (a pager, a log
// viewer, a terminal further on) may act on them as a terminal would.
void write(std::ostream& stream, const std::string& text)
{
    stream << DisplayText::keepingLines(text) << std::flush;
}

} // namespace

void StandardConsole::out(const std::string& text)
{
    write(std::cout, text);
}

void StandardConsole::outVerbatim(const std::string& text)
{
    std::cout << text << std::flush;
}

void StandardConsole::err(const std::string& text)
{
    write(std::cerr, text);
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
