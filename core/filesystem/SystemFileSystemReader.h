#pragma once

#include "filesystem/FileSystemReader.h"

namespace corvane {

// The live reader over POSIX calls. Stateless: every question goes to the file system afresh,
// so the guards' link and identity checks never see a remembered answer.
class SystemFileSystemReader : public FileSystemReader {
public:
    std::vector<std::uint8_t> readData(const std::filesystem::path& url) const override;
    std::optional<std::vector<std::uint8_t>> readDataUpTo(const std::filesystem::path& url, std::size_t maxBytes) const override;
    bool fileExists(const std::filesystem::path& url) const override;
    bool isDirectory(const std::filesystem::path& url) const override;
    std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path& url) const override;
    FileIdentity fileIdentity(const std::filesystem::path& url) const override;
    std::int64_t allocatedSize(const std::filesystem::path& url) const override;
    bool isSymbolicLink(const std::filesystem::path& url) const override;

    // One fstatat per entry relative to the open directory; none for an entry the listing
    // already names a directory.
    void forEachEntryWithAttributes(const std::filesystem::path& url,
                                    const std::function<void(const DirectoryEntryFacts&)>& visit) const override;

    // What readData and the listings raise when `operation` on `url` failed with `errorNumber`:
    // permissionDenied for EACCES and EPERM, a std::system_error with that number otherwise.
    [[noreturn]] static void throwReadFailure(int errorNumber, const std::filesystem::path& url, const char* operation);
};

} // namespace corvane
