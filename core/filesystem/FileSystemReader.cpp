#include "filesystem/FileSystemReader.h"

#include <cstdlib>
#include <memory>

namespace corvane {

std::vector<DirectoryEntry> FileSystemReader::contentsOfDirectoryWithAttributes(const std::filesystem::path& url) const
{
    std::vector<DirectoryEntry> entries;
    for (auto& entryURL : contentsOfDirectory(url)) {
        DirectoryEntry entry{entryURL};
        entry.isSymbolicLink = isSymbolicLink(entryURL);
        entry.isDirectory = !entry.isSymbolicLink && isDirectory(entryURL);
        try {
            entry.allocatedSize = entry.isDirectory ? 0 : allocatedSize(entryURL);
        } catch (...) {
            entry.allocatedSize = 0;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::filesystem::path> FileSystemReader::resolvingSymlinks(const std::filesystem::path& url) const
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(url.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::filesystem::path(resolved.get());
}

} // namespace corvane
