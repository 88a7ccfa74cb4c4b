// The repository URL comes from ".runner"; its host, owner and name end up on gh's command line.
#include "FuzzSupport.h"

#include "config/RepoSlug.h"
#include "config/StrictPatterns.h"

using namespace corvane;
using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto slug = RepoSlug::fromGitHubURL(fuzzing::textOf(data, size));
    // A refused URL passes; the promises bind only what was accepted.
    if (!slug)
        return 0;
    require(StrictPatterns::isValidOwnerOrRepoComponent(slug->owner()), "a slug's owner passes the strict rule");
    require(StrictPatterns::isValidOwnerOrRepoComponent(slug->repo()), "a slug's repository passes the strict rule");
    require(RepoSlug::isValidHost(slug->host()), "a slug's host is a plain lower-case DNS name");
    // Checked apart from isValidHost, so that a looser rule there would still be noticed. front()
    // needs a non-empty host.
    require(slug->host().front() != '-', "a slug's host never reads as an option");
    // slug holds a value here, so an empty result would fail the comparison too.
    require(RepoSlug::make(slug->owner(), slug->repo(), slug->host()) == slug, "a slug rebuilds from its parts");
    return 0;
}
