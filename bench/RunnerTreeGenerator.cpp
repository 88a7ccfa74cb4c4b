/*
 * Writes a large imitation of a runner's folder to disk: programs, logs, tool caches, actions and
 * ten checkouts, about 204,000 files in all. runnerFolderFiles and workFolder describe the layout
 * as calls on one Generator, which creates the entries below the root and counts them as it goes.
 * File sizes come from a single random sequence with a fixed seed, so adding or moving a file call
 * changes the sizes of the files made after it.
 */
#include "RunnerTreeGenerator.h"

#include <cstdio>
#include <random>
#include <vector>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::bench {

namespace {

namespace fs = std::filesystem;

class Generator {
public:
    explicit Generator(fs::path root) : root_(std::move(root)) {}

    TreeCounts counts() const { return counts_; }

    // Makes missing parents too, but adds one to the count per call however many that takes.
    void folder(const fs::path& relative)
    {
        fs::create_directories(root_ / relative);
        ++counts_.folders;
    }

    // The parent folder must exist already, or this throws.
    void file(const fs::path& relative)
    {
        int fd = ::open((root_ / relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create " + (root_ / relative).native());
        // Reserving the space gives the file real disk blocks, not just a length. Where that
        // fails, ftruncate still sets the length, though the file may then take up no blocks.
        if (off_t size = nextSize(); size > 0 && ::posix_fallocate(fd, 0, size) != 0)
            (void)!::ftruncate(fd, size);
        ::close(fd);
        ++counts_.files;
    }

    // The target is stored as written and is read relative to the link's own folder.
    void link(const fs::path& relative, const fs::path& target)
    {
        fs::create_symlink(target, root_ / relative);
        ++counts_.links;
    }

    // `folders` folders nested six to a parent below `base`, each holding `filesPerFolder` files.
    void package(const fs::path& base, int folders, int filesPerFolder, const char* extension)
    {
        std::vector<fs::path> made;
        for (int i = 0; i < folders; ++i) {
            // Folder i goes below folder (i - 1) / 6: numbers 1 to 6 lie in `base` and 7 to 12 in
            // pkg-1, so number 8 is pkg-1/pkg-8. Parents are always made before their children.
            fs::path path = i == 0 ? base : made[static_cast<std::size_t>((i - 1) / 6)] / ("pkg-" + std::to_string(i));
            folder(path);
            made.push_back(path);
            for (int j = 0; j < filesPerFolder; ++j)
                file(path / ("file" + std::to_string(j) + extension));
        }
    }

private:
    // Mostly small files, some empty, a few large.
    off_t nextSize()
    {
        // Of a hundred files about 15 are empty, 80 have 1 to 4096 bytes and 5 have 8192 to
        // 139,263.
        int roll = static_cast<int>(random_() % 100);
        if (roll < 15)
            return 0;
        if (roll < 95)
            return static_cast<off_t>(1 + random_() % 4096);
        return static_cast<off_t>(8192 + random_() % (128 * 1024));
    }

    fs::path root_;
    TreeCounts counts_;
    std::mt19937 random_{42};
};

void runnerFolderFiles(Generator& g)
{
    // Creates the root itself, which the files below need.
    g.folder(".");
    for (const char* name : {".runner", ".credentials", ".credentials_rsaparams", ".env", ".path", "config.sh", "run.sh", "svc.sh", "env.sh"})
        g.file(name);
    g.package("bin.2.311.0", 1, 450, ".dll");
    g.link("bin", "bin.2.311.0");
    g.package("externals.2.311.0/node20", 300, 30, ".js");
    g.package("externals.2.311.0/git", 100, 20, "");
    g.link("externals", "externals.2.311.0");
    // A package of one folder and no files is just the folder, ready for the logs.
    g.package("_diag", 1, 0, "");
    for (int day = 1; day <= 30; ++day) {
        char date[32];
        std::snprintf(date, sizeof date, "202401%02d", day);
        g.file(std::string("_diag/Runner_") + date + "-080000-utc.log");
        g.file(std::string("_diag/Worker_") + date + "-090000-utc.log");
        g.file(std::string("_diag/Worker_") + date + "-140000-utc.log");
    }
    g.package("_diag/pages", 1, 300, ".log");
}

void workFolder(Generator& g)
{
    g.package("_work/_tool/node/20.11.0/x64", 400, 30, ".js");
    g.package("_work/_tool/Python/3.12.1/x64", 600, 40, ".py");
    g.package("_work/_tool/go/1.22.0/x64", 700, 30, ".go");
    for (int action = 0; action < 12; ++action)
        g.package("_work/_actions/owner" + std::to_string(action) + "/action/v4", 60, 25, ".js");
    g.package("_work/_temp", 3, 10, "");
    g.package("_work/_PipelineMapping/owner/repo", 1, 1, ".json");
    for (int repo = 0; repo < 10; ++repo) {
        fs::path checkout = "_work/repo" + std::to_string(repo) + "/repo" + std::to_string(repo);
        g.folder(checkout / ".git/objects");
        for (int object = 0; object < 256; ++object) {
            char name[3];
            // Names run from "00" to "ff"; two digits and the terminator fill the buffer exactly.
            std::snprintf(name, sizeof name, "%02x", object);
            g.package(checkout / ".git/objects" / name, 1, 10, "");
        }
        g.package(checkout / "src", 100, 20, ".c");
        g.package(checkout / "node_modules", 160, 45, ".js");
        g.folder(checkout / "node_modules/.bin");
        for (int tool = 0; tool < 20; ++tool)
            g.link(checkout / "node_modules/.bin" / ("tool" + std::to_string(tool)), "../pkg-" + std::to_string(tool + 1) + "/file0.js");
    }
}

} // namespace

// The root must not already hold such a tree: create_symlink throws when the link exists.
TreeCounts generateRunnerTree(const fs::path& root)
{
    Generator generator(root);
    runnerFolderFiles(generator);
    workFolder(generator);
    return generator.counts();
}

} // namespace corvane::bench
