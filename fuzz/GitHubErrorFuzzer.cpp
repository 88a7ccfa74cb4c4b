// What gh prints on standard error when a request fails. The first four bytes are the exit code.
#include "FuzzSupport.h"

#include "github/GitHubCLI.h"

#include <cstring>

using namespace corvane;
using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string repo = "octo-org/build-tools";
    static const std::string host = "ghe.example.com";
    std::int32_t exitCode = 1;
    if (size >= sizeof exitCode) {
        std::memcpy(&exitCode, data, sizeof exitCode);
        data += sizeof exitCode;
        size -= sizeof exitCode;
    }
    GitHubError error = GitHubCLI::classifyError(exitCode, fuzzing::textOf(data, size), repo, host);
    if (auto* signedOut = std::get_if<GitHubError::SignedOut>(&error.kind))
        require(signedOut->host == host, "signedOut names the host asked about");
    if (auto* needsAdmin = std::get_if<GitHubError::NeedsAdmin>(&error.kind))
        require(needsAdmin->repo == repo, "needsAdmin names the repository asked about");
    if (auto* rateLimited = std::get_if<GitHubError::RateLimited>(&error.kind))
        require(!rateLimited->resetAt, "gh's text gives no reset time");
    // The text is shown to the user; gh's own words, which may quote a request, never reach it.
    if (auto* other = std::get_if<GitHubError::Other>(&error.kind))
        require(other->message == "gh exited with " + std::to_string(exitCode), "other errors name only the exit code");
    return 0;
}
