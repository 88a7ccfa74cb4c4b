/*
 * Asks the user to confirm an action, unless yes was given, and treats anything but y or yes as a
 * refusal.
 */
#include "Confirmation.h"

#include <QString>

namespace corvane::ctl {

ConfirmationOutcome confirm(Console& console, bool yes)
{
    if (yes)
        return ConfirmationOutcome::proceed;
    if (!console.isTerminal()) {
        console.err("Not confirmed: standard input is not a terminal. Pass --yes to proceed without asking.\n");
        return ConfirmationOutcome::noTerminal;
    }
    console.out("Proceed? [y/N] ");
    const std::optional<std::string> answer = console.readLine();
    // End of input becomes an empty word and so declines; case and surrounding blanks are ignored.
    const QString word = QString::fromStdString(answer.value_or("")).trimmed().toLower();
    if (word == u"y" || word == u"yes")
        return ConfirmationOutcome::proceed;
    // With no line read, the prompt's line may still be open, so it is ended before the message.
    if (!answer)
        console.out("\n");
    console.err("Cancelled.\n");
    return ConfirmationOutcome::declined;
}

} // namespace corvane::ctl
