#pragma once

#include "filesystem/FileSystemReader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::testing {

// An in-memory FileSystemReader: folders, files with sizes and bytes, symbolic links, identities
// and injected failures. It records every operation asked of it, so tests can compare exactly
// what was read (and check that a secret file was never opened).
class InMemoryFileSystem : public FileSystemReader {
public:
    struct Call {
        std::string operation;
        std::string path;
        bool operator==(const Call&) const = default;
    };

    InMemoryFileSystem();

    // Builders. Missing parent folders are created; paths are absolute.
    InMemoryFileSystem& addFolder(const std::string& path);
    InMemoryFileSystem& addFile(const std::string& path, std::int64_t allocatedSize = 0, std::string data = {});
    InMemoryFileSystem& addLink(const std::string& path, const std::string& target);
    InMemoryFileSystem& remove(const std::string& path); // the item and everything below it
    // Moves a file or link to another path, keeping its identity, over whatever was there.
    InMemoryFileSystem& renameFile(const std::string& from, const std::string& to);
    // Gives the item a new identity, as a folder deleted and made again at the same path would have.
    InMemoryFileSystem& renewIdentity(const std::string& path);
    InMemoryFileSystem& setIdentity(const std::string& path, FileIdentity identity);
    // When the item was last written; items without one answer nothing.
    InMemoryFileSystem& setModificationTime(const std::string& path, Date writtenAt);
    // readData and contentsOfDirectory of this path throw permissionDenied.
    InMemoryFileSystem& denyPermission(const std::string& path);
    // Every operation on this path that can fail throws a plain system error.
    InMemoryFileSystem& failReads(const std::string& path);

    std::vector<Call> calls() const;
    void clearCalls();
    bool wasTouched(const std::string& path) const; // any operation named this path

    std::vector<std::uint8_t> readData(const std::filesystem::path& url) const override;
    bool fileExists(const std::filesystem::path& url) const override;
    bool isDirectory(const std::filesystem::path& url) const override;
    std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path& url) const override;
    FileIdentity fileIdentity(const std::filesystem::path& url) const override;
    std::int64_t allocatedSize(const std::filesystem::path& url) const override;
    bool isSymbolicLink(const std::filesystem::path& url) const override;
    std::optional<std::filesystem::path> resolvingSymlinks(const std::filesystem::path& url) const override;
    std::optional<Date> modificationTime(const std::filesystem::path& url) const override;

private:
    enum class Kind { folder, file, link };
    struct Node {
        Kind kind = Kind::folder;
        std::int64_t allocatedSize = 0;
        std::string data;
        std::string linkTarget;
        FileIdentity identity;
        std::optional<Date> modificationTime;
        std::vector<std::string> children; // names, in insertion order
    };

    Node& insert(const std::string& path, Node node);
    const Node* node(const std::string& path) const; // the item itself, links not followed
    const Node* resolved(const std::string& path) const; // links followed anywhere in the path
    std::optional<std::string> resolvePath(const std::string& path, int depth) const;
    void record(const char* operation, const std::filesystem::path& url) const;
    void throwIfFailing(const std::string& path, bool permissionApplies) const;

    std::map<std::string, Node> nodes_;
    std::set<std::string> denied_;
    std::set<std::string> failing_;
    std::uint64_t nextFileID_ = 100;
    mutable std::mutex callsMutex_;
    mutable std::vector<Call> calls_;
};

} // namespace corvane::testing
