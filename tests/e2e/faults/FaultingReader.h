#pragma once

#include "filesystem/FileSystemReader.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::e2e {

// The application's reader with two faults a test can bring about on real folders:
//
// - Root may read everything, and CI runs the tests as root, so a folder a test makes unreadable
//   would stay readable. With `honourPermissions`, this reader refuses what the folder's owner
//   would be refused, judged from the owner's permission bits of each folder on the way, as the
//   live reader fails for an ordinary user (permissionDenied from reads and listings, false from
//   the questions, a system error from identity and size).
// - `tearNextRead`: the next read of one file stops half-way while the file is rewritten in
//   place, then goes on from the same open file, as a read racing a writer does.
class FaultingReader : public FileSystemReader {
public:
    explicit FaultingReader(std::shared_ptr<const FileSystemReader> base, bool honourPermissions);

    void tearNextRead(const std::filesystem::path& file, std::string newContents);
    // The bytes the torn read returned; none before it happened.
    std::optional<std::string> tornBytes() const;

    std::vector<std::uint8_t> readData(const std::filesystem::path& url) const override;
    bool fileExists(const std::filesystem::path& url) const override;
    bool isDirectory(const std::filesystem::path& url) const override;
    std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path& url) const override;
    FileIdentity fileIdentity(const std::filesystem::path& url) const override;
    std::int64_t allocatedSize(const std::filesystem::path& url) const override;
    bool isSymbolicLink(const std::filesystem::path& url) const override;
    std::optional<Date> modificationTime(const std::filesystem::path& url) const override;
    void forEachEntryWithAttributes(const std::filesystem::path& url,
                                    const std::function<void(const DirectoryEntryFacts&)>& visit) const override;
    std::optional<std::filesystem::path> resolvingSymlinks(const std::filesystem::path& url) const override;

private:
    // Every folder above the item may be searched.
    bool reachable(const std::filesystem::path& url) const;
    void requireReadable(const std::filesystem::path& url, bool folder) const;
    void requireReachable(const std::filesystem::path& url) const;
    std::optional<std::vector<std::uint8_t>> tearIfDue(const std::filesystem::path& url) const;

    std::shared_ptr<const FileSystemReader> base_;
    bool honourPermissions_;
    mutable std::mutex mutex_;
    // The pending tear, spent when it strikes.
    mutable std::optional<std::filesystem::path> tearFile_;
    mutable std::string tearContents_;
    mutable std::optional<std::string> torn_;
};

} // namespace corvane::e2e
