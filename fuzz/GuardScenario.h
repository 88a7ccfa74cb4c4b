#pragma once

#include "InMemoryFileSystem.h"
#include "filesystem/FileIdentity.h"
#include "process/ProcessInfoSnapshot.h"
#include "process/ProcessesInsideFolder.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzzing {

// One question to a deletion guard, read from a fuzz input of plain lines, so that seeds can be
// written like the guards' test fixtures and a failing input reads as a file tree:
//
//   folder PATH | file PATH | link PATH -> TARGET | remove PATH | renew PATH (a new identity)
//   root PATH | home PATH | work NAME | target PATH | running | github registered|unknown
//   exe PATH | cwd PATH (a process running that program, or working in that folder)
//   unjudged (a process whose working folder the process table could not judge)
//   identity none|PATH (default: the runner folder's own)
//
// Unknown lines are ignored. The tree is kept twice: in an InMemoryFileSystem for the guard to
// read, and as the plain list of what was built, for the promises to be checked against.
class GuardScenario {
public:
    enum class Kind { folder, file, link };

    explicit GuardScenario(std::string_view input);

    const testing::InMemoryFileSystem& fileSystem() const { return fileSystem_; }

    std::string rootURL = "/home/ada/actions-runner";
    std::string homeDirectory = "/home/ada";
    std::string workFolderName = "_work";
    std::string targetURL = "/home/ada/actions-runner/_work/my-repo";
    bool serviceRunning = false;
    std::string gitHubState = "unregistered";
    std::vector<ProcessInfoSnapshot> processes;
    std::optional<std::string> identityPath; // whose identity is expected; "" for none
    bool processUnjudged = false;

    // What was built at exactly this path, links not followed.
    std::optional<Kind> kindAt(const std::string& path) const;
    // The names built directly inside a folder.
    std::vector<std::string> namesIn(const std::string& folder) const;

    // The identity `identityPath` names, or `defaultPath`'s; none when it cannot be read.
    std::optional<FileIdentity> expectedIdentity(const std::string& defaultPath) const;

    // What a process table answers about the folder of this identity, judging as the live one
    // does, by identity: a process works inside when its working folder, links resolved, or a
    // folder above it has that identity. A working folder that does not resolve is not judged.
    ProcessesInsideFolder processesInside(const std::optional<FileIdentity>& folder) const;

private:
    void apply(std::string_view verb, std::string_view argument);
    void applyToTree(std::string_view verb, std::string_view argument);
    void build(Kind kind, const std::string& path, const std::string& linkTarget = {});
    void remove(const std::string& path);

    testing::InMemoryFileSystem fileSystem_;
    std::map<std::string, Kind> built_;
};

// Whether `path` is `folder` itself or lies below it, both already standardised.
bool isAtOrInside(const std::string& path, const std::string& folder);

// Whether `path` lies below `folder`, both already standardised.
inline bool isInside(const std::string& path, const std::string& folder) { return path != folder && isAtOrInside(path, folder); }

// The components of `path` below `folder` (both standardised), or none when it is not inside.
std::optional<std::vector<std::string>> componentsInside(const std::string& path, const std::string& folder);

} // namespace corvane::fuzzing
