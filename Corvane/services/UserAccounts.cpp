/*
 * Looks a name up with the reentrant getpwnam_r, which keeps the entry's strings in a buffer
 * supplied here.
 */
#include "services/UserAccounts.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace corvane::UserAccounts {

std::optional<std::uint32_t> userIDNamed(const std::string& name)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // Zero with a null `found` means no such user, nonzero a failed lookup.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return found->pw_uid;
}

} // namespace corvane::UserAccounts
