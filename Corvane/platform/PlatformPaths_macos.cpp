#include "platform/PlatformPaths.h"

namespace corvane {

ServiceManagerKind PlatformPaths::serviceManager() const
{
    return ServiceManagerKind::launchd;
}

PlatformTexts PlatformPaths::platformTexts() const
{
    return PlatformTexts();
}

std::vector<std::filesystem::path> PlatformPaths::ghSearchPlaces() const
{
    // Homebrew's two places: Apple silicon's, then Intel's.
    return {"/opt/homebrew/bin/gh", "/usr/local/bin/gh"};
}

} // namespace corvane
