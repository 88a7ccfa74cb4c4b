#include "filesystem/FileSystemReader.h"

namespace corvane {

std::vector<DirectoryEntry> FileSystemReader::contentsOfDirectoryWithAttributes(const std::filesystem::path& url) const
{
    std::vector<DirectoryEntry> entries;
    for (auto& entryURL : contentsOfDirectory(url)) {
        DirectoryEntry entry{entryURL};
        entry.isSymbolicLink = isSymbolicLink(entryURL);
        entry.isDirectory = !entry.isSymbolicLink && isDirectory(entryURL);
        try {
            entry.allocatedSize = allocatedSize(entryURL);
        } catch (...) {
            entry.allocatedSize = 0;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace corvane
