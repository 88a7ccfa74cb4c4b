/*
 * Finds runner services in systemd's unit folders, either by listing the folders for matching file
 * names or by following the name in a runner folder's ".service". Both ways end in read(), which
 * layers the drop-ins over the unit file through SystemdUnitSettings and then settles the user id.
 * The small helpers turn file errors into empty results, so an unreadable file or folder does not
 * stop the rest.
 */
#include "discovery/SystemdUnitSource.h"

#include "discovery/SystemdUnitSettings.h"
#include "filesystem/Paths.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace corvane {
namespace {

constexpr std::string_view runnerUnitPrefix = "actions.runner.";
constexpr std::string_view unitSuffix = ".service";
// Far above any unit file or ".service"; a larger file is not one.
constexpr std::size_t largestReadBytes = 1 << 20;
// A User= that names no user: the service is no user's we know, so never the current user's.
constexpr std::uint32_t unknownUserID = std::numeric_limits<std::uint32_t>::max();

std::optional<std::string> readSmallText(const std::filesystem::path& file, const FileSystemReader& fileReader)
{
    try {
        if (fileReader.isDirectory(file))
            return std::nullopt;
        // Bounded: a link to a device that never ends costs no more than the limit.
        const auto bytes = fileReader.readDataUpTo(file, largestReadBytes);
        if (!bytes)
            return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    } catch (...) {
        return std::nullopt;
    }
}

// The order matters for drop-ins, where a later file overrides an earlier one: "20-b.conf" wins
// over "10-a.conf". A folder that cannot be listed counts as empty, so a unit needs no drop-in
// folder.
std::vector<std::filesystem::path> sortedListing(const std::filesystem::path& folder, const FileSystemReader& fileReader)
{
    std::vector<std::filesystem::path> entries;
    try {
        entries = fileReader.contentsOfDirectory(folder);
    } catch (...) {
        return {};
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool isRunnerUnitFile(const std::string& name)
{
    // The length test demands at least one character between the two parts.
    // "actions.runner.service" passes the other tests because prefix and suffix share a dot, but
    // its 22 characters are not more than 15 + 8.
    return name.starts_with(runnerUnitPrefix) && name.ends_with(unitSuffix) && name.size() > runnerUnitPrefix.size() + unitSuffix.size();
}

std::optional<std::uint32_t> numericUserID(const std::string& user)
{
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(user.data(), user.data() + user.size(), id);
    // The whole string must be a number in range: "1000" gives 1000, while "12ab" stops early and
    // is left to the name lookup.
    if (error != std::errc() || end != user.data() + user.size())
        return std::nullopt;
    return id;
}

} // namespace

SystemdUnitSource::SystemdUnitSource(std::filesystem::path systemUnitFolder,
                                     std::optional<std::filesystem::path> userUnitFolder, UserIDLookup userIDNamed)
    : systemUnitFolder_(std::move(systemUnitFolder)), userUnitFolder_(std::move(userUnitFolder)),
      userIDNamed_(std::move(userIDNamed))
{
}

std::vector<ServiceDefinition> SystemdUnitSource::installedServices(const FileSystemReader& fileReader) const
{
    std::vector<ServiceDefinition> services;
    auto readFolder = [&](const std::filesystem::path& folder, ServiceScope scope) {
        for (const std::filesystem::path& entry : sortedListing(folder, fileReader))
            if (isRunnerUnitFile(paths::lastPathComponent(entry)))
                if (auto service = read(entry, scope, fileReader))
                    services.push_back(std::move(*service));
    };
    // System units come first, and RunnerDiscovery keeps the first service it meets for a folder,
    // so they win over user units that name the same folder.
    readFolder(systemUnitFolder_, ServiceScope::systemUnit);
    if (userUnitFolder_)
        readFolder(*userUnitFolder_, ServiceScope::userUnit);
    return services;
}

std::optional<ServiceDefinition> SystemdUnitSource::serviceNamedBy(const std::filesystem::path& rootURL,
                                                                   const FileSystemReader& fileReader) const
{
    const std::optional<std::string> text = readSmallText(rootURL / ".service", fileReader);
    if (!text)
        return std::nullopt;
    const std::string name(text->substr(0, text->find_first_of("\r\n")));
    // Checked before the name is joined to a folder: an accepted name has no slash, so the path
    // stays directly inside that folder. The runner prefix is not required, so units that
    // installedServices() passes over can be found here.
    if (!isUnitName(name))
        return std::nullopt;
    if (auto service = read(systemUnitFolder_ / name, ServiceScope::systemUnit, fileReader))
        return service;
    if (userUnitFolder_)
        return read(*userUnitFolder_ / name, ServiceScope::userUnit, fileReader);
    return std::nullopt;
}

bool SystemdUnitSource::isUnitName(const std::string& name)
{
    if (name.size() <= unitSuffix.size() || !name.ends_with(unitSuffix) || name.size() > 255)
        return false;
    if (name.front() == '-' || name.front() == '.')
        return false;
    // The unsigned parameter matters, as isalnum() is undefined for negative char values. The
    // backslash is accepted because systemd writes escaped characters in unit names as, for
    // example, "\x2d".
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == ':' || c == '@' || c == '\\';
    });
}

std::optional<ServiceDefinition> SystemdUnitSource::read(const std::filesystem::path& unitFile, ServiceScope scope,
                                                         const FileSystemReader& fileReader) const
{
    const std::optional<std::string> text = readSmallText(unitFile, fileReader);
    if (!text)
        return std::nullopt;
    SystemdUnitSettings settings;
    settings.apply(*text);
    std::filesystem::path dropIns = unitFile;
    // Extends the file name itself, giving "x.service.d"; the / operator would name an entry below
    // the unit file instead.
    dropIns += ".d";
    for (const std::filesystem::path& dropIn : sortedListing(dropIns, fileReader))
        if (dropIn.extension() == ".conf")
            if (auto more = readSmallText(dropIn, fileReader))
                settings.apply(*more);

    ServiceDefinition service;
    service.label = paths::lastPathComponent(unitFile);
    service.definitionURL = unitFile;
    if (auto folder = settings.absoluteWorkingDirectory())
        service.workingDirectory = std::filesystem::path(*folder);
    service.programArguments = settings.execStart;
    service.scope = scope;
    service.runsAsUserID = runsAs(scope, settings.user);
    return service;
}

std::optional<std::uint32_t> SystemdUnitSource::runsAs(ServiceScope scope, const std::optional<std::string>& user) const
{
    if (scope != ServiceScope::systemUnit)
        return std::nullopt; // a user manager runs its units as its own user
    if (!user)
        return 0; // the system manager runs a unit without User= as root
    if (auto id = numericUserID(*user))
        return id;
    // Calling an empty std::function would throw, so a source built without a lookup treats each
    // name as unknown.
    const std::optional<std::uint32_t> named = userIDNamed_ ? userIDNamed_(*user) : std::nullopt;
    // With the fallback id as owner, RunnerDiscovery marks the runner as not manageable.
    return named.value_or(unknownUserID);
}

} // namespace corvane
