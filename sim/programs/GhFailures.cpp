/*
 * Builds the output, exit code and delay with which gh reports a failure. apiFailure and
 * authFailure compare the kind in turn and return a GhOutcome; authFailure handles the kinds whose
 * text differs for a status check and hands the rest to apiFailure. Nothing is printed or slept
 * here: the outcome just carries the seconds to wait, so the caller can release its state first.
 */
#include "GhFailures.h"

#include <nlohmann/json.hpp>

#include <array>

namespace corvane::sim {

namespace {

// isFailureKind accepts exactly these names, so a kind handled below has to be listed here too.
constexpr std::array<const char*, 10> failureKinds = {"signedOut", "unauthorized", "needsAdmin", "notFound", "rateLimited",
                                                      "rateLimited403", "serverError", "connectionError", "hang", "notJSON"};

const char* signedOutApiText = "To get started with GitHub CLI, please run:  gh auth login\n"
                               "Alternatively, populate the GH_TOKEN environment variable with a GitHub API authentication token.\n";

// An HTTP error as `gh api` reports it: GitHub's JSON body on stdout, "gh: MESSAGE (HTTP CODE)" on stderr.
GhOutcome httpError(int status, const std::string& message, const std::string& documentation)
{
    // ordered_json keeps the keys as written; plain json would sort documentation_url first. The
    // status is text, as in "404".
    nlohmann::ordered_json body = {{"message", message}, {"documentation_url", documentation}, {"status", std::to_string(status)}};
    return {1, body.dump(), "gh: " + message + " (HTTP " + std::to_string(status) + ")\n", 0};
}

GhOutcome connectionError(const std::string& host)
{
    // github.com is reached at api.github.com; any other host appears unchanged in the message.
    std::string apiHost = host == "github.com" ? "api.github.com" : host;
    return {1, "", "error connecting to " + apiHost + "\ncheck your internet connection or https://githubstatus.com\n", 0};
}

} // namespace

bool isFailureKind(const std::string& kind)
{
    for (const char* known : failureKinds)
        if (kind == known)
            return true;
    return false;
}

GhOutcome apiFailure(const std::string& kind, const std::string& host, const std::string& documentation)
{
    // Exit code 4 here, but 1 from authFailure for the same kind.
    if (kind == "signedOut")
        return {4, "", signedOutApiText, 0};
    if (kind == "unauthorized")
        return httpError(401, "Bad credentials", "https://docs.github.com/rest");
    if (kind == "needsAdmin")
        return httpError(403, "Must have admin rights to Repository.", documentation);
    if (kind == "notFound")
        return httpError(404, "Not Found", documentation);
    if (kind == "rateLimited")
        return httpError(429, "You have exceeded a secondary rate limit. Please wait a few minutes before you try again.",
                         "https://docs.github.com/free-pro-team@latest/rest/overview/rate-limits-for-the-rest-api#about-secondary-rate-limits");
    if (kind == "rateLimited403")
        return httpError(403, "API rate limit exceeded for user ID 583231. If you reach out to GitHub Support for help, "
                              "please include the request ID C3E8:2B7F:1A9D2E:3F6B1C:6761C2F5.",
                         "https://docs.github.com/rest/overview/rate-limits-for-the-rest-api");
    if (kind == "serverError")
        return httpError(500, "Server Error", "https://docs.github.com/rest");
    // The caller waits 600 seconds, then prints the plain connection error.
    if (kind == "hang") {
        GhOutcome outcome = connectionError(host);
        outcome.hangSeconds = 600;
        return outcome;
    }
    // Exit code 0 with HTML in place of JSON, so a reader notices the failure just when it parses
    // the output.
    if (kind == "notJSON")
        return {0, "<!DOCTYPE html>\n<html><head><title>Unicorn! &middot; GitHub</title></head>"
                   "<body><p>No server is currently available to service your request.</p></body></html>\n", "", 0};
    // Takes connectionError and also any kind not matched above, such as an empty one.
    return connectionError(host);
}

GhOutcome authFailure(const std::string& kind, const std::string& host, const std::string& user)
{
    if (kind == "signedOut")
        return {1, "", "You are not logged into any GitHub hosts. To log in, run: gh auth login\n", 0};
    if (kind == "unauthorized")
        return {1, "", host + "\n  X Failed to log in to " + host + " account " + user + " (keyring)\n"
                       "  - Active account: true\n  - The token in keyring is invalid.\n"
                       "  - To re-authenticate, run: gh auth login -h " + host + "\n"
                       "  - To forget about this account, run: gh auth logout -h " + host + " -u " + user + "\n", 0};
    if (kind == "hang")
        return {1, "", host + "\n  X " + host + ": timeout trying to connect to host\n", 600};
    // The kinds left over look like API errors: needsAdmin gives HTTP 403 with the general
    // documentation link.
    return apiFailure(kind, host, "https://docs.github.com/rest");
}

} // namespace corvane::sim
