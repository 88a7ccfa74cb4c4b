#pragma once

#include "common/Date.h"
#include "filesystem/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One entry of a directory listing together with the three facts the disk measurement asks of
// every entry, learned in the same pass as the listing.
struct DirectoryEntry {
    std::filesystem::path url;
    bool isSymbolicLink = false;
    bool isDirectory = false; // of the item itself: a link to a folder is not a directory here
    // The item's own allocation; 0 when unreadable and for a directory, whose own allocation the
    // measurement never counts (so a listing need not ask about it).
    std::int64_t allocatedSize = 0;
};

// The same facts for one entry, named by its bare name, which is valid only during the visit.
struct DirectoryEntryFacts {
    std::string_view name;
    bool isSymbolicLink = false;
    bool isDirectory = false;
    std::int64_t allocatedSize = 0;
};

// The core's only door to the file system, so that discovery, measurement and the guards can run
// against an in-memory fake. Paths are absolute; no operation recurses. Implementations must allow
// calls from any thread at the same time.
//
// Failing operations throw RunnerCoreError::permissionDenied for EACCES/EPERM on readData and
// contentsOfDirectory, and std::system_error (or std::filesystem::filesystem_error) otherwise.
class FileSystemReader {
public:
    virtual ~FileSystemReader() = default;

    virtual std::vector<std::uint8_t> readData(const std::filesystem::path& url) const = 0;
    // Follows a final symbolic link: a dangling link does not exist.
    virtual bool fileExists(const std::filesystem::path& url) const = 0;
    // Follows a final symbolic link.
    virtual bool isDirectory(const std::filesystem::path& url) const = 0;
    // Immediate entries, hidden ones included, never "." or "..", in the file system's order.
    virtual std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path& url) const = 0;
    // Of the item itself: a final symbolic link is not followed.
    virtual FileIdentity fileIdentity(const std::filesystem::path& url) const = 0;
    virtual std::int64_t allocatedSize(const std::filesystem::path& url) const = 0;
    // True only if the item itself is a symbolic link; false when it cannot be read.
    virtual bool isSymbolicLink(const std::filesystem::path& url) const = 0;

    // The listing with each entry's link, directory and size facts. Throws as contentsOfDirectory.
    // The default builds on forEachEntryWithAttributes.
    virtual std::vector<DirectoryEntry> contentsOfDirectoryWithAttributes(const std::filesystem::path& url) const;

    // Calls `visit` with each entry's facts, in listing order, without making a path per entry:
    // a disk measurement visits hundreds of thousands. Throws as contentsOfDirectory, and passes
    // on what `visit` throws. The default asks the three questions one by one; the live reader
    // answers with one fstatat per entry relative to the open directory.
    virtual void forEachEntryWithAttributes(const std::filesystem::path& url,
                                            const std::function<void(const DirectoryEntryFacts&)>& visit) const;

    // The file's content when it holds at most `maxBytes`, nothing when it holds more. The live
    // reader never reads more than `maxBytes` + 1 bytes, so a huge file, or a link to a device that
    // never ends, costs no more than that. Throws as readData. The default reads the whole file,
    // which is what an in-memory fake holds anyway.
    virtual std::optional<std::vector<std::uint8_t>> readDataUpTo(const std::filesystem::path& url, std::size_t maxBytes) const;

    // The path with every symbolic link in it resolved, or nothing when that is impossible (an item
    // on the way is missing or unreadable, or the links loop). The default asks the platform's
    // realpath, which is what the live reader needs; fakes answer from their own tree.
    virtual std::optional<std::filesystem::path> resolvingSymlinks(const std::filesystem::path& url) const;

    // When the item itself (a final symbolic link not followed) was last written, or nothing when
    // that cannot be read. The default asks the platform's lstat; fakes answer from their own tree.
    virtual std::optional<Date> modificationTime(const std::filesystem::path& url) const;

    // fileIdentity, or nothing when the item cannot be read (gone, unreadable): every failure the
    // reader reports is an exception of the standard kind, and each means the identity is unknown.
    std::optional<FileIdentity> identityIfReadable(const std::filesystem::path& url) const noexcept;
};

} // namespace corvane
