#include "filesystem/FileSystemReader.h"

#include "filesystem/Paths.h"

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
        std::string name = paths::lastPathComponent(entryURL);
        facts.name = name;
        facts.isSymbolicLink = isSymbolicLink(entryURL);
        facts.isDirectory = !facts.isSymbolicLink && isDirectory(entryURL);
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
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(url.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::filesystem::path(resolved.get());
}

} // namespace corvane
