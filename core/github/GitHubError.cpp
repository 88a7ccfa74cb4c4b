#include "github/GitHubError.h"

namespace corvane {

// Out of line: building a variant is template work every file that includes this would repeat.
GitHubError GitHubError::needsAdmin(std::string repo) { return {NeedsAdmin{std::move(repo)}}; }
GitHubError GitHubError::rateLimited(std::optional<Date> resetAt) { return {RateLimited{resetAt}}; }
GitHubError GitHubError::other(std::string message) { return {Other{std::move(message)}}; }
GitHubError GitHubError::ghNotInstalled() { return {GhNotInstalled{}}; }
GitHubError GitHubError::signedOut(std::string host) { return {SignedOut{std::move(host)}}; }
GitHubError GitHubError::networkError() { return {NetworkError{}}; }

} // namespace corvane
