/*
 * Answers whether a runner folder may go by running the checks in a fixed order and reporting the
 * first that fails. What the input already states comes first, then the shape of the path, then
 * what the disk says, and last who uses the folder. Root and home are standardized once, and the
 * later checks work on those forms. The disk is only read, through the given reader.
 */
#include "safety/RemovalGuard.h"

#include "filesystem/Paths.h"
#include "safety/GuardSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::RemovalGuard {

namespace {

using Reason = RemovalRefusalReason;
using Components = std::vector<std::string>;

// The folder's components below the home folder, or nothing when it is the home folder itself,
// lies outside it, or is one of its well-known folders.
std::optional<Components> removableComponents(const std::string& rootPath, const std::string& homePath)
{
    if (rootPath == homePath)
        return std::nullopt;
    // The slash ends the home folder's name, so /Users/annex does not pass as lying below
    // /Users/ann.
    auto components = safety::componentsBelow(rootPath, homePath + "/");
    if (!components || components->empty())
        return std::nullopt;
    // Only a single component is held against the names: Documents is refused, Documents/runner
    // goes on.
    if (components->size() == 1 && std::find(protectedNames.begin(), protectedNames.end(), components->front()) !=
                                       protectedNames.end())
        return std::nullopt;
    return components;
}

bool identityDiffers(const std::filesystem::path& root, const std::optional<FileIdentity>& expected,
                     const FileSystemReader& fileReader)
{
    // An identity that cannot be read now is unequal to a known one and so counts as different.
    // Without an expected identity there is nothing to compare, and the check passes.
    return expected && fileReader.identityIfReadable(root) != *expected;
}

// Any process started from the folder, whoever owns it, or working in it as the process table judged
// by the folder's identity; an answer that cannot say refuses too.
std::optional<Reason> useRefusal(const RemovalCheckInput& input, const std::filesystem::path& root,
                                 const FileSystemReader& fileReader)
{
    for (const auto& process : input.processes) {
        if (paths::isBelow(paths::standardized(process.executablePath).native(), root.native()))
            return Reason::processUsingFolder;
    }
    // An expected identity has already been matched with the disk by firstRefusal, so the folder
    // is read again only when discovery had none.
    const std::optional<FileIdentity> identity =
        input.expectedIdentity ? input.expectedIdentity : fileReader.identityIfReadable(root);
    if (!identity)
        return Reason::processesUnknown;
    const std::optional<bool> inUse = input.processesInside.inUse(*identity);
    if (!inUse)
        return Reason::processesUnknown;
    return *inUse ? std::optional(Reason::processUsingFolder) : std::nullopt;
}

std::optional<Reason> firstRefusal(const RemovalCheckInput& input, const FileSystemReader& fileReader)
{
    if (!input.gitHubState.isUnregistered())
        return Reason::notUnregisteredOnGitHub;
    if (input.serviceInstalled)
        return Reason::serviceStillInstalled;
    std::filesystem::path root = paths::standardized(input.rootURL);
    std::filesystem::path home = paths::standardized(input.homeDirectory);
    auto components = removableComponents(root.native(), home.native());
    if (!components)
        return Reason::protectedLocation;
    // The components exist only after the location check, so this step has to follow it.
    if (safety::hasLinkOnTheWay(home, *components, fileReader))
        return Reason::symlinkInPath;
    if (!fileReader.fileExists(safety::appending(root, ".runner")))
        return Reason::missingDotRunner;
    if (identityDiffers(root, input.expectedIdentity, fileReader))
        return Reason::identityMismatch;
    return useRefusal(input, root, fileReader);
}

} // namespace

RemovalVerdict validate(const RemovalCheckInput& input, const FileSystemReader& fileReader)
{
    auto refusal = firstRefusal(input, fileReader);
    return refusal ? RemovalVerdict::refused(*refusal) : RemovalVerdict::approved();
}

} // namespace corvane::RemovalGuard
