#pragma once

#include "Console.h"

namespace corvane::ctl {

enum class ConfirmationOutcome {
    proceed,
    noTerminal, // nobody to ask and no --yes
    declined,
};

// The command line's Confirm button: --yes proceeds at once; otherwise the user is asked
// "Proceed? [y/N]" on the terminal and only "y" or "yes" (in any case) proceeds. Without a
// terminal nothing is asked and the answer is no. Refusals are explained on the error stream.
ConfirmationOutcome confirm(Console& console, bool yes);

} // namespace corvane::ctl
