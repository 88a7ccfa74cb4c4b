/*
 * Turns the error of a failed removal into the one sentence the user reads. The error arrives as a
 * plain exception; its run-time type and then its kind choose between the phrases for a refusal
 * and those for a failing Trash. Both sets are fragments without a capital or a full stop, because
 * they are placed after a colon in the finished sentence.
 */
#include "model/flows/RemovalTexts.h"

#include "services/FileRemoverError.h"

#include <variant>

namespace corvane::RemovalTexts {
namespace {

std::string refusalText(RemovalRefusalReason reason)
{
    switch (reason) {
    case RemovalRefusalReason::notUnregisteredOnGitHub: return "GitHub has not confirmed that it dropped the runner";
    case RemovalRefusalReason::serviceStillInstalled: return "its service is still installed";
    case RemovalRefusalReason::processUsingFolder: return "a process works in its folder or runs from it";
    case RemovalRefusalReason::processesUnknown:
        return "not every process could be checked for whether it works in its folder";
    case RemovalRefusalReason::protectedLocation:
        return "its folder is the home folder, lies outside it or is one of its well-known folders";
    case RemovalRefusalReason::symlinkInPath: return "a symbolic link lies on the way to its folder";
    case RemovalRefusalReason::identityMismatch: return "its folder is no longer the one that was found";
    case RemovalRefusalReason::missingDotRunner: return "its folder holds no .runner";
    }
    // Reached only by a value outside the listed reasons; a new reason needs its own case above to
    // be explained.
    return "it was refused";
}

std::string trashFailureText(TrashFailure failure)
{
    switch (failure) {
    case TrashFailure::linkOnTheWay: return "a symbolic link lies on the way to the Trash";
    case TrashFailure::otherFileSystem: return "the Trash is on another file system, and the folder is never copied";
    case TrashFailure::failed: return "moving it to the Trash failed";
    }
    return "moving it to the Trash failed";
}

} // namespace

std::string couldNotRemove(const std::string& name, const std::exception& error)
{
    std::string why;
    // The cast gives null for other exception types, so `why` stays empty and the sentence ends
    // after the name.
    if (const auto* removerError = dynamic_cast<const FileRemoverError*>(&error)) {
        if (const auto* refused = std::get_if<FileRemoverError::RemovalRefused>(&removerError->kind()))
            why = refusalText(refused->reason);
        else if (const auto* trash = std::get_if<FileRemoverError::TrashFailed>(&removerError->kind()))
            why = trashFailureText(trash->failure);
    }
    // For a runner "build-1" and a failed move this gives "Could not remove build-1: moving it to
    // the Trash failed."
    return "Could not remove " + name + (why.empty() ? "" : ": " + why) + ".";
}

} // namespace corvane::RemovalTexts
