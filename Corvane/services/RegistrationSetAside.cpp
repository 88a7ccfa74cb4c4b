/*
 * Moves a fixed list of names in one folder to side names and back again, or deletes the side
 * names. Each function opens the folder anew and nothing is kept in memory between calls, so the
 * side names on disk are the only record of what was moved. setAside comes first, and then either
 * putBack or discard ends the round.
 */
#include "services/RegistrationSetAside.h"

#include "filesystem/RegistrationFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane::RegistrationSetAside {
namespace {

// The runner folder, held open so that every rename happens inside the same folder.
class Folder {
public:
    explicit Folder(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    bool has(const std::string& name) const
    {
        // A link counts as present even when its target is gone, because the rename would move the
        // link itself.
        struct stat status {};
        return ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool rename(const std::string& from, const std::string& to, unsigned flags) const
    {
        return ::renameat2(fd_, from.c_str(), fd_, to.c_str(), flags) == 0;
    }
    void unlink(const std::string& name) const { ::unlinkat(fd_, name.c_str(), 0); }

private:
    int fd_;
};

} // namespace

bool setAside(const std::filesystem::path& runnerRoot)
{
    const Folder folder(runnerRoot);
    if (!folder.valid())
        return false;
    std::vector<std::string> moved;
    for (std::string_view file : RegistrationFiles::all) {
        const std::string name(file);
        if (!folder.has(name))
            continue;
        // The kernel refuses a taken target within the rename itself, so an earlier set-aside copy
        // is never overwritten.
        if (!folder.rename(name, RegistrationFiles::setAsideName(name), RENAME_NOREPLACE)) {
            // Only names this call moved are undone: if the third rename fails, the first two go
            // back.
            for (const std::string& back : moved)
                folder.rename(RegistrationFiles::setAsideName(back), back, RENAME_NOREPLACE);
            return false;
        }
        moved.push_back(name);
    }
    return true;
}

bool putBack(const std::filesystem::path& runnerRoot)
{
    const Folder folder(runnerRoot);
    bool allBack = folder.valid();
    for (std::string_view file : RegistrationFiles::all) {
        const std::string name(file);
        const std::string aside = RegistrationFiles::setAsideName(name);
        // Flags of 0 let the rename replace an existing file. A name without a set-aside copy is
        // skipped and is no failure, and one failed rename does not stop the others.
        if (folder.valid() && folder.has(aside) && !folder.rename(aside, name, 0))
            allBack = false;
    }
    return allBack;
}

void discard(const std::filesystem::path& runnerRoot)
{
    const Folder folder(runnerRoot);
    if (!folder.valid())
        return;
    for (std::string_view file : RegistrationFiles::all)
        folder.unlink(RegistrationFiles::setAsideName(std::string(file)));
}

} // namespace corvane::RegistrationSetAside
