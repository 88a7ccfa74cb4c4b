#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

namespace corvane::testing {

// The user a test child drops to when the tests run as root ("nobody").
inline constexpr uid_t unprivilegedUserID = 65534;

struct ChildOutcome {
    bool exitedCleanly = false; // exited with status 0 before its deadline
    std::string output; // what the body returned
};

// Runs `body` in a forked child that cannot bypass file permissions and returns what the body
// returned. Root reads everything, so as root the child first drops to `userID`; otherwise it
// keeps the caller's user. The child is killed after `deadlineSeconds`.
ChildOutcome runAsUnprivilegedUser(const std::function<std::string()>& body, uid_t userID = unprivilegedUserID,
                                   unsigned deadlineSeconds = 60);

// Drops the calling process to unprivilegedUserID if it runs as root; false if that failed.
bool dropRootPrivileges(uid_t userID = unprivilegedUserID);

} // namespace corvane::testing
