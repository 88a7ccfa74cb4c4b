#include "Console.h"

#include <unistd.h>

#include <iostream>

namespace corvane::ctl {

void StandardConsole::out(const std::string& text)
{
    std::cout << text << std::flush;
}

void StandardConsole::err(const std::string& text)
{
    std::cerr << text << std::flush;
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
