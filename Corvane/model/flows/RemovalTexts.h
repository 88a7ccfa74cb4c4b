#pragma once

#include <exception>
#include <string>

namespace corvane::RemovalTexts {

// "Could not remove NAME: WHY." when the error says why (a guard's refusal, a failing Trash),
// "Could not remove NAME." otherwise.
std::string couldNotRemove(const std::string& name, const std::exception& error);

} // namespace corvane::RemovalTexts
