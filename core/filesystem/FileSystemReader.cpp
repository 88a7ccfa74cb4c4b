/*
 * Supplies the reader's default operations, built on the virtual primitives or on platform calls.
 * The full listing collects what the per-entry visit reports, so overriding the visit changes
 * both; such an override must not call the default listing, or the two would call each other
 * without end.
 */
#include "filesystem/FileSystemReader.h"

#include "filesystem/Paths.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace corvane {

std::vector<DirectoryEntry> FileSystemReader::contentsOfDirectoryWithAttributes(const std::filesystem::path& url) const
{
    std::vector<DirectoryEntry> entries;
    forEachEntryWithAttributes(url, [&](const DirectoryEntryFacts& facts) {
        entries.push_back({url / facts.name, facts.isSymbolicLink, facts.isDirectory, facts.allocatedSize});
    });
    return entries;
}

void FileSystemReader::forEachEntryWithAttributes(const std::filesystem::path& url,
                                                  const std::function<void(const DirectoryEntryFacts&)>& visit) const
{
    for (const auto& entryURL : contentsOfDirectory(url)) {
        DirectoryEntryFacts facts;
        // Must outlive the visit, because facts.name is only a view of it.
        std::string name = paths::lastPathComponent(entryURL);
        facts.name = name;
        facts.isSymbolicLink = isSymbolicLink(entryURL);
        // isDirectory follows links, so the link test comes first; otherwise a link to a folder
        // would be reported as a folder.
        facts.isDirectory = !facts.isSymbolicLink && isDirectory(entryURL);
        // One unreadable size becomes 0 and does not end the listing. The visit stays outside the
        // try, so its own exceptions reach the caller.
        try {
            facts.allocatedSize = facts.isDirectory ? 0 : allocatedSize(entryURL);
        } catch (...) {
            facts.allocatedSize = 0;
        }
        visit(facts);
    }
}

std::optional<std::vector<std::uint8_t>> FileSystemReader::readDataUpTo(const std::filesystem::path& url, std::size_t maxBytes) const
{
    std::vector<std::uint8_t> data = readData(url);
    if (data.size() > maxBytes)
        return std::nullopt;
    return data;
}

std::optional<std::filesystem::path> FileSystemReader::resolvingSymlinks(const std::filesystem::path& url) const
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(url.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::filesystem::path(resolved.get());
}

std::optional<Date> FileSystemReader::modificationTime(const std::filesystem::path& url) const
{
    struct stat facts {};
    if (::lstat(url.c_str(), &facts) != 0)
        return std::nullopt;
    const auto sinceEpoch = std::chrono::seconds(facts.st_mtim.tv_sec) + std::chrono::nanoseconds(facts.st_mtim.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(sinceEpoch));
}

// Being noexcept, it relies on fileIdentity throwing standard exceptions; another type would end
// the program.
std::optional<FileIdentity> FileSystemReader::identityIfReadable(const std::filesystem::path& url) const noexcept
{
    try {
        return fileIdentity(url);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace corvane
