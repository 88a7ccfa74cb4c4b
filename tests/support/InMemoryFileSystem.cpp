/*
 * Keeps a file tree as one flat map from standardized absolute path to node, each folder also
 * listing its children's names. Adding, removing and renaming go through insert and remove, which
 * keep the map and those lists in step. A read logs the path as it was given, standardizes it,
 * throws any injected failure that applies, then looks the node up, following links throughout or
 * leaving the last component alone. Only the call log is locked, so builders must not run while
 * another thread reads.
 */
#include "InMemoryFileSystem.h"

#include "filesystem/Paths.h"
#include "filesystem/RunnerCoreError.h"

#include <algorithm>
#include <system_error>

namespace corvane::testing {

namespace {

std::string parentOf(const std::string& path)
{
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/" instead of an empty string.
    auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The map and both failure sets are keyed through this, so different spellings of a path that
// standardize alike meet at one entry.
std::string key(const std::filesystem::path& url) { return paths::standardized(url).native(); }

[[noreturn]] void throwNotFound(const std::string& path)
{
    throw std::filesystem::filesystem_error("no such item", path, std::make_error_code(std::errc::no_such_file_or_directory));
}

} // namespace

InMemoryFileSystem::InMemoryFileSystem()
{
    // The root is seeded here because it has no parent to be listed in. Identities handed out
    // later count up from 100.
    nodes_["/"].identity = FileIdentity{1, 2};
}

InMemoryFileSystem::Node& InMemoryFileSystem::insert(const std::string& rawPath, Node node)
{
    std::string path = key(rawPath);
    // Builds missing ancestors by recursion: inserting "/a/b/c" adds "/a/b", which first adds
    // "/a", whose parent "/" already exists.
    if (path != "/" && !nodes_.count(parentOf(path)))
        addFolder(parentOf(path));
    auto existing = nodes_.find(path);
    if (existing != nodes_.end()) {
        // Replacing an item keeps its identity and children, and its name is not listed a second
        // time in the parent.
        node.identity = existing->second.identity;
        node.children = std::move(existing->second.children);
        existing->second = std::move(node);
        return existing->second;
    }
    node.identity = FileIdentity{1, nextFileID_++};
    // Appending here sets the order in which contentsOfDirectory returns the entries.
    if (path != "/")
        nodes_[parentOf(path)].children.push_back(nameOf(path));
    return nodes_[path] = std::move(node);
}

InMemoryFileSystem& InMemoryFileSystem::addFolder(const std::string& path)
{
    // An item already there is left as it is, whatever its kind; inserting would turn a file or
    // link into a folder and drop its modification time.
    if (!nodes_.count(key(path)))
        insert(path, Node{});
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::addFile(const std::string& path, std::int64_t allocatedSize, std::string data)
{
    Node node;
    node.kind = Kind::file;
    node.allocatedSize = allocatedSize;
    node.data = std::move(data);
    insert(path, std::move(node));
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::addLink(const std::string& path, const std::string& target)
{
    Node node;
    node.kind = Kind::link;
    node.linkTarget = target;
    insert(path, std::move(node));
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::remove(const std::string& rawPath)
{
    std::string path = key(rawPath);
    std::string prefix = paths::folderPrefix(path);
    // Descendants are found by prefix over the whole map, not through child lists. erase returns
    // the next iterator, so the loop stays valid while it removes.
    for (auto it = nodes_.begin(); it != nodes_.end();)
        it = (it->first == path || it->first.rfind(prefix, 0) == 0) ? nodes_.erase(it) : std::next(it);
    if (auto parent = nodes_.find(parentOf(path)); parent != nodes_.end())
        std::erase(parent->second.children, nameOf(path));
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::renameFile(const std::string& from, const std::string& to)
{
    // Copied first, because remove(from) destroys the node; at() throws if there is none. Clearing
    // `to` makes insert treat it as a new item, which gets a fresh identity, so the old one is put
    // back through the returned reference. Meant for files and links: nothing below a folder would
    // move along.
    const Node moved = nodes_.at(key(from));
    remove(from);
    remove(to);
    insert(to, moved).identity = moved.identity;
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::renewIdentity(const std::string& path)
{
    // Draws on the same counter as insert, so the number differs from those handed out before. The
    // item must exist, or at() throws.
    nodes_.at(key(path)).identity = FileIdentity{1, nextFileID_++};
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::setIdentity(const std::string& path, FileIdentity identity)
{
    nodes_.at(key(path)).identity = identity;
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::setModificationTime(const std::string& path, Date writtenAt)
{
    nodes_.at(key(path)).modificationTime = writtenAt;
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::denyPermission(const std::string& path)
{
    // Held apart from the nodes: it can be set before the item exists, outlasts its removal and
    // does not follow a rename.
    denied_.insert(key(path));
    return *this;
}

InMemoryFileSystem& InMemoryFileSystem::failReads(const std::string& path)
{
    failing_.insert(key(path));
    return *this;
}

std::vector<InMemoryFileSystem::Call> InMemoryFileSystem::calls() const
{
    std::lock_guard lock(callsMutex_);
    return calls_;
}

void InMemoryFileSystem::clearCalls()
{
    std::lock_guard lock(callsMutex_);
    calls_.clear();
}

bool InMemoryFileSystem::wasTouched(const std::string& path) const
{
    std::lock_guard lock(callsMutex_);
    // Compares with the path as the caller spelled it in the read, not with its standardized form.
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& call) { return call.path == path; });
}

void InMemoryFileSystem::record(const char* operation, const std::filesystem::path& url) const
{
    std::lock_guard lock(callsMutex_);
    calls_.push_back({operation, url.native()});
}

const InMemoryFileSystem::Node* InMemoryFileSystem::node(const std::string& path) const
{
    // The parent chain is resolved (as the kernel does), the last component is not.
    if (path == "/")
        return &nodes_.at("/");
    // With a link "/l" to "/real", asking for "/l/f" looks up "/real/f", while asking for "/l"
    // gives the link itself.
    auto parent = resolvePath(parentOf(path), 0);
    if (!parent)
        return nullptr;
    auto it = nodes_.find(*parent == "/" ? "/" + nameOf(path) : *parent + "/" + nameOf(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<std::string> InMemoryFileSystem::resolvePath(const std::string& path, int depth) const
{
    // Ends link loops: a link to itself recurses until depth 33 and then resolves to nothing. The
    // depth counts links nested inside targets, not links that follow one another along a path.
    if (depth > 32)
        return std::nullopt;
    std::string current = "/";
    std::size_t start = 1;
    while (start <= path.size()) {
        // For the last component find returns npos and min turns it into the path's length. In
        // "/a/b" the components end at 2 and 4, then start becomes 5 and the loop stops.
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        std::string next = current == "/" ? "/" + component : current + "/" + component;
        auto it = nodes_.find(next);
        if (it == nodes_.end())
            return std::nullopt;
        if (it->second.kind == Kind::link) {
            std::string target = it->second.linkTarget;
            // A relative target starts from the folder holding the link: target "x" of link "/a/l"
            // becomes "/a/x". The target is then resolved from the root, since it may pass through
            // links too.
            if (target.empty() || target[0] != '/')
                target = current + "/" + target;
            auto resolvedTarget = resolvePath(key(target), depth + 1);
            if (!resolvedTarget)
                return std::nullopt;
            // The components still to come continue below the link's real target.
            next = *resolvedTarget;
        }
        current = next;
    }
    return current;
}

const InMemoryFileSystem::Node* InMemoryFileSystem::resolved(const std::string& path) const
{
    auto real = resolvePath(path, 0);
    if (!real)
        return nullptr;
    auto it = nodes_.find(*real);
    return it == nodes_.end() ? nullptr : &it->second;
}

void InMemoryFileSystem::throwIfFailing(const std::string& path, bool permissionApplies) const
{
    // Checked first, so a path that is both denied and failing reports permissionDenied to reads.
    // The path is compared before links are followed, so a failure set on a link's target is not
    // met through the link.
    if (permissionApplies && denied_.count(path))
        throw RunnerCoreError::permissionDenied(path);
    if (failing_.count(path))
        throw std::filesystem::filesystem_error("injected failure", path, std::make_error_code(std::errc::io_error));
}

std::vector<std::uint8_t> InMemoryFileSystem::readData(const std::filesystem::path& url) const
{
    record("readData", url);
    std::string path = key(url);
    throwIfFailing(path, true);
    const Node* item = resolved(path);
    if (!item)
        throwNotFound(path);
    // resolved has followed every link, so an item that is not a file here is a folder.
    if (item->kind != Kind::file)
        throw std::filesystem::filesystem_error("is a directory", path, std::make_error_code(std::errc::is_a_directory));
    return {item->data.begin(), item->data.end()};
}

bool InMemoryFileSystem::fileExists(const std::filesystem::path& url) const
{
    record("fileExists", url);
    // A dangling link or a link loop counts as absent. Injected failures play no part in this
    // answer.
    return resolved(key(url)) != nullptr;
}

bool InMemoryFileSystem::isDirectory(const std::filesystem::path& url) const
{
    record("isDirectory", url);
    const Node* item = resolved(key(url));
    return item && item->kind == Kind::folder;
}

std::vector<std::filesystem::path> InMemoryFileSystem::contentsOfDirectory(const std::filesystem::path& url) const
{
    record("contentsOfDirectory", url);
    std::string path = key(url);
    throwIfFailing(path, true);
    const Node* item = resolved(path);
    if (!item)
        throwNotFound(path);
    if (item->kind != Kind::folder)
        throw std::filesystem::filesystem_error("not a directory", path, std::make_error_code(std::errc::not_a_directory));
    std::vector<std::filesystem::path> entries;
    // Entries are built on the path as asked, so listing through a link gives paths under the
    // link, not under its target.
    for (const auto& child : item->children)
        entries.push_back(std::filesystem::path(url) / child);
    return entries;
}

FileIdentity InMemoryFileSystem::fileIdentity(const std::filesystem::path& url) const
{
    record("fileIdentity", url);
    std::string path = key(url);
    // Permission is left out, as a real stat needs no read permission on the item; only failReads
    // makes this throw for an existing item.
    throwIfFailing(path, false);
    const Node* item = node(path);
    if (!item)
        throwNotFound(path);
    return item->identity;
}

std::int64_t InMemoryFileSystem::allocatedSize(const std::filesystem::path& url) const
{
    record("allocatedSize", url);
    std::string path = key(url);
    throwIfFailing(path, false);
    const Node* item = node(path);
    if (!item)
        throwNotFound(path);
    // A link is not followed, so it counts 0 and not its target's size.
    return item->kind == Kind::file ? item->allocatedSize : 0;
}

bool InMemoryFileSystem::isSymbolicLink(const std::filesystem::path& url) const
{
    record("isSymbolicLink", url);
    const Node* item = node(key(url));
    return item && item->kind == Kind::link;
}

std::optional<std::filesystem::path> InMemoryFileSystem::resolvingSymlinks(const std::filesystem::path& url) const
{
    record("resolvingSymlinks", url);
    auto real = resolvePath(key(url), 0);
    if (!real)
        return std::nullopt;
    return std::filesystem::path(*real);
}

std::optional<Date> InMemoryFileSystem::modificationTime(const std::filesystem::path& url) const
{
    record("modificationTime", url);
    const Node* item = node(key(url));
    // A missing item and one without a time give the same empty answer; nothing is thrown.
    return item ? item->modificationTime : std::nullopt;
}

} // namespace corvane::testing
