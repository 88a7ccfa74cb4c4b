/*
 * Fills a directory with the files of a simulated runner: programs, wrapper scripts, settings,
 * dated logs and a work folder. layRunnerFolder creates the root and passes it to one helper per
 * area; the helpers share only that path, the tools folder, the spec and the `now` handed in, so
 * log names depend on the caller's clock. Sizes in the log and work areas come from the CacheSpec,
 * while those of the program files are fixed. layCheckout and writeRunnerScripts also work alone,
 * given just their paths and names.
 */
#include "RunnerFolderLayout.h"

#include "Allocation.h"
#include "Clock.h"
#include "SimError.h"

#include <sys/stat.h>

#include <system_error>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

constexpr std::time_t day = 24 * 3600;

// A hard link is tried first and falls through to a copy when it fails, for instance because the
// two paths lie on different file systems. Only a failed copy throws.
void linkOrCopy(const fs::path& from, const fs::path& to, bool copy)
{
    std::error_code error;
    // The result is not looked at: a folder that could not be made shows up as the copy's error
    // below.
    fs::create_directories(to.parent_path(), error);
    if (!copy) {
        fs::create_hard_link(from, to, error);
        if (!error)
            return;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        throw SimError("cannot place " + to.string() + ": " + error.message());
    // Needed for the copy only, since a hard link shares its mode with `from`.
    fs::permissions(to, fs::perms(0755), error);
}

void writeScript(const fs::path& file, const std::string& body)
{
    writeTextFile(file, "#!/bin/sh\n" + body);
    std::error_code error;
    // The scripts are started by path, as a plist's program or a spawned argv, so they need the
    // execute bits.
    fs::permissions(file, fs::perms(0755), error);
}

void layPrograms(const fs::path& root, const fs::path& tools, bool copy)
{
    fs::path program = tools / "corvane-sim";
    linkOrCopy(program, root / "bin" / "Runner.Listener", copy);
    linkOrCopy(program, root / "bin" / "Runner.Worker", copy);
    linkOrCopy(program, root / "externals" / "node20" / "bin" / "node", copy);
    allocateFile(root / "bin" / "Runner.Listener.dll", 400'000);
    allocateFile(root / "bin" / "Runner.Worker.dll", 600'000);
    allocateFile(root / "bin" / "Runner.Common.dll", 900'000);
    writeTextFile(root / "bin" / "RunnerService.js", "// Runs Runner.Listener as a service.\n");
    allocateFile(root / "externals" / "node20" / "lib" / "libnode.dylib", 2'000'000);
}

void layDiag(const fs::path& root, const CacheSpec& cache, std::time_t now)
{
    fs::path diag = root / "_diag";
    fs::create_directories(diag / "pages");
    // Every old index gets two logs, so the bytes are split over twice the count: 10,000,000 bytes
    // with oldLogs 2 give 2,500,000 per log. With no old logs the division is skipped, as it would
    // divide by zero.
    std::int64_t each = cache.oldLogs > 0 ? cache.oldLogBytes / (2 * cache.oldLogs) : 0;
    // Older logs first, then one current log of each kind; the names sort in that order.
    for (int index = cache.oldLogs; index >= 0; --index) {
        // Each index lies 86,400 - 977 = 85,423 seconds before the next lower one, so the stamps
        // differ in time of day but keep their order. Index 0, the current log, is one day before
        // `now`.
        std::time_t when = now - (index + 1) * day + index * 977;
        for (const char* prefix : {"Runner_", "Worker_"}) {
            fs::path log = diag / (std::string(prefix) + diagStamp(when) + ".log");
            writeTextFile(log, "[" + logLineStamp(when) + " INFO " + (prefix[0] == 'R' ? "Runner" : "Worker") + "] Started\n");
            // The current log keeps its single line. An old one has at least 4096 bytes, so small
            // budgets can be exceeded.
            if (index > 0)
                allocateFile(log, std::max<std::int64_t>(each, 4096));
        }
    }
    writeTextFile(diag / "pages" / "0d3f6c1e-simulated_1.log", "step output\n");
}

void layWork(const fs::path& root, const RunnerSpec& spec)
{
    fs::path work = root / "_work";
    const CacheSpec& cache = spec.cache;
    // The tool budget is split 6 to 4: 520,000,000 bytes become 312,000,000 here and 208,000,000
    // for Python. Multiplying before dividing keeps small sizes from being cut to zero.
    allocateFile(work / "_tool" / "node" / "20.11.1" / "arm64" / "bin" / "node", cache.toolBytes * 6 / 10);
    allocateFile(work / "_tool" / "Python" / "3.12.1" / "arm64" / "lib" / "libpython3.12.dylib", cache.toolBytes * 4 / 10);
    // Tool caches mark a fully installed version with such an empty file beside its folder.
    writeTextFile(work / "_tool" / "node" / "20.11.1" / "arm64.complete", "");
    allocateFile(work / "_actions" / "actions" / "checkout" / "v4" / "dist" / "index.js", cache.actionsBytes / 2);
    allocateFile(work / "_actions" / "actions" / "setup-node" / "v4" / "dist" / "setup" / "index.js", cache.actionsBytes / 2);
    allocateFile(work / "_temp" / "_github_home" / "cache.tar", cache.tempBytes / 2);
    allocateFile(work / "_temp" / "7c6a1e2b-6f0d-4c2b-9a51-3e1f0b7d2c44.sh", cache.tempBytes / 2);
    fs::path checkout = layCheckout(work, spec.repo, "main");
    allocateFile(checkout / ".git" / "objects" / "pack" / "pack-3f1c.pack", cache.checkoutBytes * 7 / 10);
    allocateFile(checkout / "build" / "DerivedData.tar", cache.checkoutBytes * 3 / 10);
}

void laySecretsAndSettings(const fs::path& root)
{
    // Despite the method's name, only these two plain settings files are written.
    writeTextFile(root / ".env", "LANG=en_US.UTF-8\nImageOS=macos14\n");
    writeTextFile(root / ".path", "/usr/bin:/bin:/usr/sbin:/sbin\n");
}

} // namespace

fs::path layCheckout(const fs::path& work, const std::string& repo, const std::string& branch)
{
    // "octo-org/build-tools" gives "build-tools". Without a slash find returns npos, npos + 1
    // wraps to 0, and the whole text is the name.
    std::string repoName = repo.substr(repo.find('/') + 1);
    fs::path checkout = work / repoName / repoName;
    writeTextFile(checkout / "README.md", "# " + repoName + "\n");
    writeTextFile(checkout / ".git" / "HEAD", "ref: refs/heads/" + branch + "\n");
    // The full `repo` makes two folder levels here, while the workspace is the short name. The
    // JSON is joined by hand, so neither may hold a quote or backslash.
    writeTextFile(work / "_PipelineMapping" / repo / "PipelineFolder.json",
                  "{\"repositoryName\":\"" + repo + "\",\"workspaceDirectory\":\"" + repoName + "\"}\n");
    return checkout;
}

std::string shellQuoted(const std::string& text)
{
    // Nothing is special between single quotes except the quote itself, which closes the word,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '',
    // still one word.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void writeRunnerScripts(const fs::path& root, const fs::path& simProgram)
{
    // The scripts use ./bin, so they must first enter their own folder, whatever directory they
    // are called from. `exec` then replaces the shell, so the listener keeps the process id that
    // the caller started.
    const std::string enterFolder = "cd \"$(dirname \"$0\")\" || exit 1\n";
    writeScript(root / "config.sh", "# Configures the runner; the work is done by its listener program.\n" + enterFolder
                    + "exec ./bin/Runner.Listener configure \"$@\"\n");
    writeScript(root / "run.sh", "# Runs the runner in the foreground.\n" + enterFolder + "exec ./bin/Runner.Listener run \"$@\"\n");
    writeScript(root / "runsvc.sh", "# The launch agent's program: the listener, as the service's process.\n" + enterFolder
                    + "exec ./bin/Runner.Listener run --startuptype service\n");
    // `$(pwd)` is evaluated after the cd and so names the runner folder. For the same reason
    // simProgram should be absolute; it is quoted because a path may hold spaces.
    writeScript(root / "svc.sh", "# Installs, uninstalls, starts and stops the runner's launch agent.\n" + enterFolder
                    + "exec " + shellQuoted(simProgram.string()) + " svc \"$(pwd)\" \"$@\"\n");
    writeScript(root / "env.sh", "# Writes .env and .path.\nexit 0\n");
}

void layRunnerFolder(const fs::path& root, const RunnerSpec& spec, const fs::path& tools, bool copyPrograms, std::time_t now)
{
    fs::create_directories(root);
    layPrograms(root, tools, copyPrograms);
    writeRunnerScripts(root, tools / "corvane-sim");
    laySecretsAndSettings(root);
    layDiag(root, spec.cache, now);
    layWork(root, spec);
}

} // namespace corvane::sim
