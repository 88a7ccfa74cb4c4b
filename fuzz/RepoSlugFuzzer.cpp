// The repository URL comes from ".runner"; its owner and name end up on gh's command line.
#include "FuzzSupport.h"

#include "config/RepoSlug.h"
#include "config/StrictPatterns.h"

using namespace corvane;
using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto slug = RepoSlug::fromGitHubURL(fuzzing::textOf(data, size));
    if (!slug)
        return 0;
    require(StrictPatterns::isValidOwnerOrRepoComponent(slug->owner()), "a slug's owner passes the strict rule");
    require(StrictPatterns::isValidOwnerOrRepoComponent(slug->repo()), "a slug's repository passes the strict rule");
    require(RepoSlug::make(slug->owner(), slug->repo()) == slug, "a slug rebuilds from its parts");
    return 0;
}
