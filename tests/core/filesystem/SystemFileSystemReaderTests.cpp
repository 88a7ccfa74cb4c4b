/*
 * Runs the reader against real temporary folders and compares its answers with lstat, with known
 * file contents and with expected error numbers. Most tests share a fixture folder that holds
 * files, a sub-folder and links, so one layout serves questions about kind, size, identity and
 * content. Failures are checked in two groups: permission errors that become RunnerCoreError, and
 * the rest, which stay std::system_error. Cases that depend on file permissions run in an
 * unprivileged child, which sends back one text line per case for the parent to compare.
 */
#include "filesystem/SystemFileSystemReader.h"

#include "filesystem/RunnerCoreError.h"

#include "TemporaryFolder.h"
#include "UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <system_error>

#include <cerrno>
#include <sys/stat.h>

namespace corvane {
namespace {

using testing::TemporaryFolder;

// Gives the kernel's own answer about the item itself, without following a final link. A failed
// call is recorded as a test failure and still returns a zeroed struct, so the caller carries on.
struct stat lstatOf(const std::filesystem::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// A folder with hidden files, an empty file, a sub-folder and links to each kind of item.
class SystemFileSystemReaderTest : public ::testing::Test {
protected:
    SystemFileSystemReaderTest()
    {
        folder.writeFile(".runner", "{}");
        folder.writeFile(".credentials", "secret");
        folder.writeFile("empty");
        // Later tests count on exactly 5000 bytes: the cap test reads with limits of 5000 and
        // 4999, and the size test expects at least this much allocation.
        folder.writeFile("data", std::string(5000, 'x'));
        folder.writeFile("sub/inner", "inner");
        folder.makeLink("linkToSub", "sub");
        folder.makeLink("linkToData", "data");
        folder.makeLink("dangling", "missing-target");
    }

    std::filesystem::path at(const std::string& name) const { return folder.path() / name; }

    TemporaryFolder folder;
    SystemFileSystemReader reader;
};

// Existence and directory describe what the path leads to, while link describes the item itself.
// That is why a dangling link has exists false and link true.
struct KindCase {
    const char* name;
    bool exists;
    bool directory;
    bool link;
};

TEST_F(SystemFileSystemReaderTest, AnswersExistenceDirectoryAndLinkQuestions)
{
    // The last row goes through a regular file, where the system reports ENOTDIR instead of
    // ENOENT. All three questions must still answer false without throwing.
    const KindCase cases[] = {
        {"data", true, false, false},
        {"empty", true, false, false},
        {".runner", true, false, false},
        {"sub", true, true, false},
        {"linkToSub", true, true, true},
        {"linkToData", true, false, true},
        {"dangling", false, false, true},
        {"missing", false, false, false},
        {"data/below-a-file", false, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reader.fileExists(at(row.name)), row.exists);
        EXPECT_EQ(reader.isDirectory(at(row.name)), row.directory);
        EXPECT_EQ(reader.isSymbolicLink(at(row.name)), row.link);
    }
}

TEST_F(SystemFileSystemReaderTest, ListsHiddenEntriesButNeverDotEntries)
{
    // The order in which a directory lists its entries is not fixed, so names are gathered in a
    // set before comparing.
    std::set<std::string> names;
    for (const auto& entry : reader.contentsOfDirectory(folder.path())) {
        EXPECT_EQ(entry.parent_path(), folder.path());
        names.insert(entry.filename().native());
    }
    EXPECT_EQ(names, (std::set<std::string>{".runner", ".credentials", "empty", "data", "sub", "linkToSub", "linkToData", "dangling"}));
}

TEST_F(SystemFileSystemReaderTest, ListingFollowsALinkToAFolder)
{
    // The returned path keeps the spelling it was asked with: linkToSub/inner, not the resolved
    // sub/inner.
    EXPECT_EQ(reader.contentsOfDirectory(at("linkToSub")), std::vector<std::filesystem::path>{at("linkToSub/inner")});
    EXPECT_TRUE(reader.contentsOfDirectory(folder.makeFolder("nothing-here")).empty());
}

TEST_F(SystemFileSystemReaderTest, AllocatedSizeIsTheItemsOwnBlocks)
{
    EXPECT_EQ(reader.allocatedSize(at("empty")), 0);
    for (const char* name : {"data", "linkToSub", "dangling", "sub"}) {
        SCOPED_TRACE(name);
        // st_blocks counts units of 512 bytes whatever block size the file system uses, hence the
        // factor. For the two links the expected value is the link's own allocation, since lstatOf
        // does not follow them.
        EXPECT_EQ(reader.allocatedSize(at(name)), static_cast<std::int64_t>(lstatOf(at(name)).st_blocks) * 512);
    }
    // 5000 bytes stored plainly need ten 512-byte units, which is 5120 bytes, so the allocated
    // size can exceed the length but should not fall below it.
    EXPECT_GE(reader.allocatedSize(at("data")), 5000);
}

TEST_F(SystemFileSystemReaderTest, IdentityIsTheItemsOwnAndEqualForEveryPathToIt)
{
    struct stat sub = lstatOf(at("sub"));
    // Device and inode number together identify an item, as inode numbers are unique only within
    // one file system. The cast is explicit because brace initialisation rejects narrowing
    // conversions.
    FileIdentity subIdentity{static_cast<std::int64_t>(sub.st_dev), sub.st_ino};
    EXPECT_EQ(reader.fileIdentity(at("sub")), subIdentity);
    EXPECT_EQ(reader.fileIdentity(at("sub/../sub")), subIdentity);
    EXPECT_EQ(reader.fileIdentity(at("linkToSub/.")), subIdentity); // the trailing "." goes through the link

    struct stat link = lstatOf(at("linkToSub"));
    EXPECT_EQ(reader.fileIdentity(at("linkToSub")), (FileIdentity{static_cast<std::int64_t>(link.st_dev), link.st_ino}));
    // A link has an inode of its own, so asking about linkToSub without a trailing component must
    // not give the identity of sub.
    EXPECT_NE(reader.fileIdentity(at("linkToSub")), subIdentity);
    // Succeeds although the target does not exist, because the link itself is what gets
    // identified.
    EXPECT_NO_THROW(reader.fileIdentity(at("dangling")));
}

TEST_F(SystemFileSystemReaderTest, ReadsWholeFiles)
{
    auto data = reader.readData(at("data"));
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string(5000, 'x'));
    EXPECT_TRUE(reader.readData(at("empty")).empty());
    auto throughLink = reader.readData(at("linkToData"));
    EXPECT_EQ(throughLink.size(), 5000u);
}

TEST_F(SystemFileSystemReaderTest, ReadsUpToACapAndNoFurther)
{
    // The cap is inclusive: a 5000-byte file fits a cap of 5000. With 4999 the answer is nullopt,
    // not the first 4999 bytes. value_or turns a missing result into size 0, so a regression shows
    // up as a failed comparison.
    EXPECT_EQ(reader.readDataUpTo(at("data"), 5000).value_or(std::vector<std::uint8_t>{}).size(), 5000u);
    EXPECT_EQ(reader.readDataUpTo(at("data"), 4999), std::nullopt);
    // An empty file under a cap of zero gives an engaged optional holding an empty vector, which
    // callers can tell apart from the nullopt that means too large.
    EXPECT_EQ(reader.readDataUpTo(at("empty"), 0), std::vector<std::uint8_t>{});
    // /dev/zero has no end and reports no useful size, so the limit has to be applied to the bytes
    // actually read. Without that, this call would not return.
    EXPECT_EQ(reader.readDataUpTo("/dev/zero", 1024 * 1024), std::nullopt);
}

// Failures other than permission stay plain system errors carrying the error number.
TEST_F(SystemFileSystemReaderTest, OtherFailuresAreSystemErrors)
{
    struct FailureCase {
        const char* name;
        std::function<void()> call;
        int errorNumber;
    };
    // Each row pairs a call with the errno it must carry. Reading a folder gives EISDIR, while
    // listing a file gives ENOTDIR, and a dangling link reads as ENOENT because reading follows it
    // to the absent target.
    const FailureCase cases[] = {
        {"readData of a missing file", [&] { reader.readData(at("missing")); }, ENOENT},
        {"readData of a folder", [&] { reader.readData(at("sub")); }, EISDIR},
        {"readData of a dangling link", [&] { reader.readData(at("dangling")); }, ENOENT},
        {"listing a missing folder", [&] { reader.contentsOfDirectory(at("missing")); }, ENOENT},
        {"listing a file", [&] { reader.contentsOfDirectory(at("data")); }, ENOTDIR},
        {"fast listing of a file", [&] { reader.contentsOfDirectoryWithAttributes(at("data")); }, ENOTDIR},
        {"identity of a missing item", [&] { reader.fileIdentity(at("missing")); }, ENOENT},
        {"size of a missing item", [&] { reader.allocatedSize(at("missing")); }, ENOENT},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            // Reached only when the call returned normally, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << "did not throw";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), row.errorNumber);
        } catch (...) {
            ADD_FAILURE() << "threw something other than std::system_error";
        }
    }
}

// An owned copy of one visited entry. The name is copied into a string so the facts can outlive
// the visit, and the defaulted equality lets whole listings be compared at once.
struct Facts {
    std::string name;
    bool isSymbolicLink;
    bool isDirectory;
    std::int64_t allocatedSize;
    bool operator==(const Facts&) const = default;
};

// Takes a function that performs a listing with a given visitor, so both listing implementations
// can be run through the same collector. Entries stay in the order they were visited.
std::vector<Facts> factsOf(const std::function<void(const std::function<void(const DirectoryEntryFacts&)>&)>& list)
{
    std::vector<Facts> facts;
    list([&](const DirectoryEntryFacts& entry) {
        facts.push_back({std::string(entry.name), entry.isSymbolicLink, entry.isDirectory, entry.allocatedSize});
    });
    return facts;
}

TEST_F(SystemFileSystemReaderTest, FastListingAgreesWithTheQuestionsAskedOneByOne)
{
    auto fast = factsOf([&](const auto& visit) { reader.forEachEntryWithAttributes(folder.path(), visit); });
    // The qualified name bypasses virtual dispatch and runs the base class version on the same
    // reader, giving a second answer to hold the override against.
    auto slow = factsOf([&](const auto& visit) { reader.FileSystemReader::forEachEntryWithAttributes(folder.path(), visit); });
    // Vector equality includes order, so both versions must visit the entries in the same sequence
    // as well as agree on every fact.
    EXPECT_EQ(fast, slow);
    auto link = std::find_if(fast.begin(), fast.end(), [](const Facts& entry) { return entry.name == "linkToSub"; });
    ASSERT_NE(link, fast.end());
    EXPECT_TRUE(link->isSymbolicLink);
    EXPECT_FALSE(link->isDirectory);
    auto sub = std::find_if(fast.begin(), fast.end(), [](const Facts& entry) { return entry.name == "sub"; });
    ASSERT_NE(sub, fast.end());
    // A listing reports 0 for a folder, unlike allocatedSize, which returns the folder's own
    // blocks when asked about sub directly.
    EXPECT_EQ(*sub, (Facts{"sub", false, true, 0})) << "a folder's own allocation is not reported";

    auto entries = reader.contentsOfDirectoryWithAttributes(folder.path());
    ASSERT_EQ(entries.size(), fast.size());
    // Matching by index relies on the unchanged folder being listed in the same order by both
    // calls. The size assertion above keeps fast[i] in range.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].url, at(fast[i].name));
        EXPECT_EQ(entries[i].allocatedSize, fast[i].allocatedSize);
    }
}

// Far more entries than one read of the directory returns.
TEST(SystemFileSystemReaderListing, ListsEveryEntryOfALargeFolder)
{
    TemporaryFolder folder;
    std::set<std::string> written;
    // Each name is 40 characters plus one to four digits, so the names alone come to more than
    // 120,000 bytes.
    for (int i = 0; i < 3000; ++i)
        written.insert(folder.writeFile("a-file-name-long-enough-to-fill-buffers-" + std::to_string(i)).filename().native());
    SystemFileSystemReader reader;
    std::set<std::string> listed, visited;
    for (const auto& entry : reader.contentsOfDirectory(folder.path()))
        listed.insert(entry.filename().native());
    reader.forEachEntryWithAttributes(folder.path(), [&](const DirectoryEntryFacts& entry) { visited.insert(std::string(entry.name)); });
    EXPECT_EQ(listed, written);
    EXPECT_EQ(visited, written);
}

TEST(SystemFileSystemReaderErrors, PermissionErrorNumbersBecomePermissionDenied)
{
    struct MappingCase {
        int errorNumber;
        bool permissionDenied;
    };
    // Calling the mapping directly allows numbers such as EIO, which an ordinary folder does not
    // produce on demand. EACCES and EPERM both become permissionDenied with the given path; the
    // others keep their number.
    const MappingCase cases[] = {{EACCES, true}, {EPERM, true}, {ENOENT, false}, {EIO, false}, {ENOTDIR, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.errorNumber);
        try {
            SystemFileSystemReader::throwReadFailure(row.errorNumber, "/some/where", "open");
        } catch (const RunnerCoreError& error) {
            EXPECT_TRUE(row.permissionDenied);
            EXPECT_EQ(error, RunnerCoreError::permissionDenied("/some/where"));
        } catch (const std::system_error& error) {
            EXPECT_FALSE(row.permissionDenied);
            EXPECT_EQ(error.code().value(), row.errorNumber);
        }
    }
}

// `count` lines, line i being `lineOf(i)` as an unprivileged child computes it (root reads
// everything); fewer when the child failed, which fails the test.
std::vector<std::string> linesAsUnprivilegedUser(std::size_t count, const std::function<std::string(std::size_t)>& lineOf)
{
    // Only text comes back through child.output, so each line must hold everything the parent
    // compares. lineOf must not return a newline, or the later lines would no longer match their
    // index.
    auto child = testing::runAsUnprivilegedUser([&] {
        std::ostringstream lines;
        for (std::size_t i = 0; i < count; ++i)
            lines << lineOf(i) << '\n';
        return lines.str();
    });
    if (!child.exitedCleanly) {
        ADD_FAILURE() << child.output;
        return {};
    }
    std::vector<std::string> result;
    std::istringstream lines(child.output);
    // The size is tested before getline, so at most count lines are taken and any further output
    // is ignored.
    for (std::string line; result.size() < count && std::getline(lines, line);)
        result.push_back(line);
    return result;
}

// What an operation did, as one line the parent can compare.
std::string outcomeOf(const std::function<void()>& call)
{
    // Turns every exception into text, so one failing case does not stop the child from computing
    // the lines after it.
    try {
        call();
        return "ok";
    } catch (const RunnerCoreError& error) {
        // get_if yields null for any other kind of error, which then falls through to the general
        // answer below.
        if (auto* denied = std::get_if<RunnerCoreError::PermissionDenied>(&error.kind()))
            return "permissionDenied " + denied->path;
        return "other RunnerCoreError";
    } catch (const std::system_error& error) {
        return "systemError " + std::to_string(error.code().value());
    } catch (...) {
        return "unknown exception";
    }
}

TEST(SystemFileSystemReaderPermissions, UnreadableItemsRaisePermissionDeniedWithTheirPath)
{
    TemporaryFolder folder;
    auto secretFile = folder.writeFile("secret.txt", "x");
    auto closedFolder = folder.makeFolder("closed");
    auto fileInClosedFolder = folder.writeFile("closed/inside", "y");
    auto openFile = folder.writeFile("open.txt", "z");
    // Leaves access to the owner alone: mode 0600 for the file and 0700 for the folder. Another
    // user can then neither list the folder nor reach anything inside it.
    std::filesystem::permissions(secretFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::permissions(closedFolder, std::filesystem::perms::owner_all);
    SystemFileSystemReader reader;

    struct PermissionCase {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    // The reported path is the one asked for, so reading closed/inside names that file and not the
    // folder that blocked it. Asking for an identity there stays a system error with EACCES,
    // unlike reading or listing.
    const std::vector<PermissionCase> cases = {
        {"readData of an unreadable file", [&] { reader.readData(secretFile); }, "permissionDenied " + secretFile.native()},
        {"readData inside an unreadable folder", [&] { reader.readData(fileInClosedFolder); }, "permissionDenied " + fileInClosedFolder.native()},
        {"listing an unreadable folder", [&] { reader.contentsOfDirectory(closedFolder); }, "permissionDenied " + closedFolder.native()},
        {"fast listing of an unreadable folder", [&] { reader.contentsOfDirectoryWithAttributes(closedFolder); }, "permissionDenied " + closedFolder.native()},
        {"identity inside an unreadable folder", [&] { reader.fileIdentity(fileInClosedFolder); }, "systemError " + std::to_string(EACCES)},
        {"readData of a readable file", [&] { reader.readData(openFile); }, "ok"},
        {"listing a readable folder", [&] { reader.contentsOfDirectory(folder.path()); }, "ok"},
    };
    const auto lines = linesAsUnprivilegedUser(cases.size(), [&](std::size_t i) { return outcomeOf(cases[i].call); });
    // Stops here when the child returned too few lines, because the loop below indexes lines by
    // case.
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].expected) << cases[i].name;
}

} // namespace
// What the guards and discovery ask: the identity, or nothing for every way the reader fails.
TEST(FileSystemReaderIdentityIfReadable, IsTheItemsIdentityOrNothingWhenItCannotBeRead)
{
    TemporaryFolder folder;
    auto plainFile = folder.writeFile("plain", "x");
    auto dangling = folder.makeLink("dangling", "missing-target");
    auto closedFolder = folder.makeFolder("closed");
    auto fileInClosedFolder = folder.writeFile("closed/inside", "y");
    std::filesystem::permissions(closedFolder, std::filesystem::perms::owner_all);
    SystemFileSystemReader reader;

    struct IdentityCase {
        const char* name;
        std::filesystem::path path;
        bool readable;
    };
    const std::vector<IdentityCase> cases = {
        {"a plain file", plainFile, true},
        {"a dangling link, which is not followed", dangling, true},
        {"a missing item", folder.path() / "missing", false},
        {"an item inside an unreadable folder", fileInClosedFolder, false},
    };
    // The optional is flattened to text so that it can cross from the child: the identity's text,
    // or the word "nothing".
    const auto lines = linesAsUnprivilegedUser(cases.size(), [&](std::size_t i) {
        const std::optional<FileIdentity> identity = reader.identityIfReadable(cases[i].path);
        return identity ? identity->text() : std::string("nothing");
    });
    ASSERT_EQ(lines.size(), cases.size());
    // The parent computes the expected identity itself. The conditional calls fileIdentity only
    // for readable rows; for the missing item it would throw ENOENT.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].readable ? reader.fileIdentity(cases[i].path).text() : "nothing") << cases[i].name;
}

} // namespace corvane
