/*
 * Reads a fuzz input line by line into one guard question, then answers what the promises ask
 * about it. The constructor hands each line to apply, which fills the public fields and passes
 * tree lines on to applyToTree. From there build and remove change fileSystem_ and built_
 * together, so that both describe one tree. Lines take effect in order, so a removed path can be
 * built again as another kind. expectedIdentity comes before processesInside, which takes its
 * result and answers unknown without one.
 */
#include "GuardScenario.h"

#include "filesystem/Paths.h"

namespace corvane::fuzzing {

namespace {

// Enough for any tree a guard can be fooled with; more only slows the run down.
constexpr std::size_t maximumLines = 200;

std::string standardized(std::string_view path) { return paths::standardized(std::string(path)).native(); }

// The root already ends in a slash; a second one would give "//", which no standardised path below
// it starts with.
std::string prefixOf(const std::string& folder) { return folder == "/" ? folder : folder + "/"; }

ProcessInfoSnapshot process(std::string executablePath, std::optional<std::string> workingDirectory)
{
    ProcessInfoSnapshot snapshot;
    snapshot.pid = 4242;
    snapshot.ppid = 1;
    snapshot.executablePath = std::move(executablePath);
    snapshot.workingDirectory = std::move(workingDirectory);
    return snapshot;
}

} // namespace

bool isAtOrInside(const std::string& path, const std::string& folder)
{
    // The slash in the prefix keeps "/a/bc" from counting as inside "/a/b".
    return path == folder || path.starts_with(prefixOf(folder));
}

// The folder itself gives an empty list, not none. For "/a/b/c" below "/a", start begins at 3,
// just after "/a/", and the loop cuts out "b" and then "c".
std::optional<std::vector<std::string>> componentsInside(const std::string& path, const std::string& folder)
{
    if (!isAtOrInside(path, folder))
        return std::nullopt;
    std::vector<std::string> components;
    std::size_t start = path == folder ? path.size() : prefixOf(folder).size();
    while (start < path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

GuardScenario::GuardScenario(std::string_view input)
{
    built_["/"] = Kind::folder;
    for (std::size_t line = 0; !input.empty() && line < maximumLines; ++line) {
        std::string_view text = input.substr(0, input.find('\n'));
        input.remove_prefix(std::min(input.size(), text.size() + 1));
        std::size_t space = text.find(' ');
        // Without a space the verb is the whole line; npos + 1 would wrap to 0 and hand that line
        // over as the argument too.
        apply(text.substr(0, space), space == std::string_view::npos ? std::string_view() : text.substr(space + 1));
    }
}

// A later line replaces an earlier text, while "exe" and "cwd" add one process each. "identity
// none" stores an empty string, which differs from leaving identityPath unset: expectedIdentity
// then skips the default path.
void GuardScenario::apply(std::string_view verb, std::string_view argument)
{
    // Lines that set one text of the question.
    static const std::map<std::string_view, std::string GuardScenario::*> texts{
        {"root", &GuardScenario::rootURL},       {"home", &GuardScenario::homeDirectory},
        {"work", &GuardScenario::workFolderName}, {"target", &GuardScenario::targetURL},
        {"github", &GuardScenario::gitHubState},
    };
    std::string value(argument);
    if (auto text = texts.find(verb); text != texts.end())
        this->*text->second = value;
    else if (verb == "running")
        serviceRunning = true;
    else if (verb == "exe")
        processes.push_back(process(value, std::nullopt));
    else if (verb == "cwd")
        processes.push_back(process("/bin/zsh", value));
    else if (verb == "unjudged")
        processUnjudged = true;
    else if (verb == "identity")
        identityPath = value == "none" ? std::string() : value;
    else
        applyToTree(verb, argument);
}

void GuardScenario::applyToTree(std::string_view verb, std::string_view argument)
{
    std::string value(argument);
    if (verb == "folder")
        build(Kind::folder, value);
    else if (verb == "file")
        build(Kind::file, value);
    else if (verb == "link") {
        // In "/a -> /b" the arrow is at 2, so the path is "/a" and the target starts at 6. With no
        // arrow the whole argument is the path and the target is empty.
        std::size_t arrow = argument.find(" -> ");
        build(Kind::link, std::string(argument.substr(0, arrow)),
              arrow == std::string_view::npos ? std::string() : std::string(argument.substr(arrow + 4)));
    } else if (verb == "remove")
        remove(value);
    else if (verb == "renew" && built_.count(standardized(value)))
        fileSystem_.renewIdentity(standardized(value));
}

void GuardScenario::build(Kind kind, const std::string& rawPath, const std::string& linkTarget)
{
    std::string path = standardized(rawPath);
    if (built_.count(path))
        return;
    // Nothing is built through a link or inside a file: the fake would keep such an item where no
    // path can reach it, and a real file system cannot hold one at all.
    std::vector<std::string> missingFolders;
    // Starting at 1 skips the root's slash; "/a/b/c" checks "/a" and "/a/b", not the item itself.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        auto existing = built_.find(folder);
        if (existing == built_.end())
            missingFolders.push_back(folder);
        else if (existing->second != Kind::folder)
            return;
    }
    if (kind == Kind::folder)
        fileSystem_.addFolder(path);
    else if (kind == Kind::file)
        fileSystem_.addFile(path, 1, "{}");
    else
        fileSystem_.addLink(path, linkTarget);
    // Recorded only once every ancestor has passed, so a refused item leaves both records as they
    // were.
    for (const auto& folder : missingFolders)
        built_[folder] = Kind::folder;
    built_[path] = kind;
}

void GuardScenario::remove(const std::string& rawPath)
{
    std::string path = standardized(rawPath);
    if (path == "/" || !built_.count(path))
        return;
    fileSystem_.remove(path);
    // Everything below goes too, or kindAt would still report children of a folder that is gone.
    std::erase_if(built_, [&](const auto& item) { return isAtOrInside(item.first, path); });
}

std::optional<GuardScenario::Kind> GuardScenario::kindAt(const std::string& path) const
{
    auto item = built_.find(path);
    return item == built_.end() ? std::nullopt : std::optional(item->second);
}

std::vector<std::string> GuardScenario::namesIn(const std::string& folder) const
{
    std::vector<std::string> names;
    for (const auto& [path, kind] : built_) {
        auto components = componentsInside(path, folder);
        if (components && components->size() == 1)
            names.push_back(components->front());
    }
    return names;
}

std::optional<FileIdentity> GuardScenario::expectedIdentity(const std::string& defaultPath) const
{
    std::string path = identityPath.value_or(defaultPath);
    if (path.empty())
        return std::nullopt;
    try {
        return fileSystem_.fileIdentity(path);
    } catch (...) {
        return std::nullopt;
    }
}

ProcessesInsideFolder GuardScenario::processesInside(const std::optional<FileIdentity>& folder) const
{
    if (!folder)
        return ProcessesInsideFolder::unknown();
    // One process that cannot be judged makes the answer incomplete, but those found inside are
    // still listed.
    ProcessesInsideFolder answer{*folder, {}, !processUnjudged};
    for (const auto& process : processes) {
        // Processes from "exe" lines have no working folder and leave completeness alone.
        if (!process.workingDirectory)
            continue;
        auto resolved = fileSystem_.resolvingSymlinks(standardized(*process.workingDirectory));
        if (!resolved) {
            answer.complete = false;
            continue;
        }
        // The root is its own parent, so it is still tested before the loop ends.
        for (std::filesystem::path at = *resolved;; at = at.parent_path()) {
            if (fileSystem_.fileIdentity(at) == *folder) {
                answer.processes.push_back(process);
                break;
            }
            if (at == at.parent_path())
                break;
        }
    }
    return answer;
}

} // namespace corvane::fuzzing
