#pragma once

#include <string>

namespace corvane::sim {

// What gh prints and returns for one request: stdout, stderr, exit code, and for a hang the time
// it sleeps before giving up.
struct GhOutcome {
    int exitCode = 0;
    std::string out;
    std::string err;
    int hangSeconds = 0;
};

// The failure kinds the simulated GitHub can be told to give, per repository and endpoint:
// "signedOut", "unauthorized" (401), "needsAdmin" (403 without admin rights), "notFound" (404),
// "rateLimited" (429), "rateLimited403" (403 "API rate limit exceeded"), "serverError" (500),
// "connectionError", "hang" (no answer until long past any caller's time-out) and "notJSON".
bool isFailureKind(const std::string& kind);

// gh's own texts and exit codes for `gh api` and for `gh auth status`.
GhOutcome apiFailure(const std::string& kind, const std::string& host, const std::string& documentation);
GhOutcome authFailure(const std::string& kind, const std::string& host, const std::string& user);

} // namespace corvane::sim
