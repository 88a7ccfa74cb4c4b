/*
 * Holds the process table's answers against processes whose facts are known: the test itself,
 * copies of `sleep` started in temporary folders, and occupants placed in or beside a folder.
 * Where children are needed, they are confirmed to be running before a listing is taken, and
 * find() then picks single processes out of it by pid. What a listing can show depends on who
 * asks, so some checks run the table in a child process under another user and compare the text it
 * sends back. Checks that need another user's processes or a bind mount are skipped without root.
 */
#include "services/LiveProcessTable.h"

#include "FolderOccupant.h"
#include "TemporaryFolder.h"
#include "process/ProcessesInsideFolder.h"
#include "UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <sstream>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Returns a copy, so the result stays valid when `processes` is a temporary, as in
// find(table.listProcesses(), pid). A pid that is not listed gives nullopt, which some tests
// expect.
std::optional<ProcessInfoSnapshot> find(const std::vector<ProcessInfoSnapshot>& processes, pid_t pid)
{
    auto it = std::find_if(processes.begin(), processes.end(), [&](const auto& process) { return process.pid == pid; });
    return it == processes.end() ? std::nullopt : std::optional(*it);
}

// A program started for a test, in a folder of its own and optionally as another user; killed at
// the end. Construction returns once the program has replaced the forked child (or failed to).
class StartedProgram {
public:
    // The outcome of the exec comes back over a pipe whose ends are both close-on-exec. A
    // successful exec closes the child's write end, so the parent reads 0 bytes; a failure sends
    // an errno, so it reads 4 bytes and started_ stays false. An empty `argumentZero` stands for
    // the program's own path.
    StartedProgram(const fs::path& program, const fs::path& workingDirectory, std::optional<uid_t> user = std::nullopt,
                   std::string argumentZero = {})
    {
        int fds[2];
        // Returning here leaves pid_ at -1, so the destructor has nothing to kill.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        // The child does not come back from execute(). The parent has to close its own write end
        // before it reads, or the pipe would keep a writer and the read would wait for an end of
        // file that cannot come.
        pid_ = ::fork();
        if (pid_ == 0)
            execute(fds[1], program, workingDirectory, user, argumentZero.empty() ? program.native() : argumentZero);
        ::close(fds[1]);
        int childError = 0;
        // EOF (0 bytes) means the exec succeeded and closed the pipe.
        started_ = pid_ > 0 && ::read(fds[0], &childError, sizeof childError) == 0;
        ::close(fds[0]);
    }
    ~StartedProgram()
    {
        // A pid of -1 must not reach kill(), where it means all processes the caller may signal.
        // The wait also reaps a child whose exec failed, so no zombie of it turns up in later
        // listings.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and wait for the same pid a second time, when the kernel may have given it
    // to another process.
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return started_; }

private:
    [[noreturn]] static void execute(int errorFD, const fs::path& program, const fs::path& workingDirectory, std::optional<uid_t> user,
                                     const std::string& argumentZero)
    {
        // The folder is entered before the rights are dropped, so it needs to be open only to the
        // user running the test. The program is executed afterwards and must be reachable by the
        // new user.
        bool ready = ::chdir(workingDirectory.c_str()) == 0 && (!user || testing::dropRootPrivileges(*user));
        if (ready) {
            // Long enough for a test to finish, yet `sleep` still ends by itself if the destructor
            // does not run, as after a crash.
            std::string seconds = "300";
            char* argv[] = {const_cast<char*>(argumentZero.c_str()), seconds.data(), nullptr};
            ::execv(program.c_str(), argv);
        }
        // Reached when the chdir, the change of user or the exec failed. errno is copied before
        // write() can change it, and _exit() leaves out the exit handlers and the buffered output
        // that the fork duplicated from the parent.
        int error = errno;
        (void)!::write(errorFD, &error, sizeof error);
        ::_exit(127);
    }

    // Above 0 once the fork succeeded, even if the exec then failed; started_ tells the two apart.
    pid_t pid_ = -1;
    bool started_ = false;
};

// A copy of "sleep" under `name`, which becomes the started process's command name.
fs::path programNamed(const TemporaryFolder& folder, const std::string& name)
{
    // A link would not do, since the kernel resolves it when it reports the executable. The
    // command name is cut to 15 bytes, which "Runner.Listener" fills exactly. copy_file refuses an
    // existing target, so a name can be used once per temporary folder.
    auto program = folder.makeFolder("programs") / name;
    fs::copy_file(fs::canonical("/bin/sleep"), program);
    fs::permissions(program, fs::perms(0755));
    return program;
}

TEST(LiveProcessTable, ListsTheCallingProcessWithItsParentExecutableAndFolder)
{
    auto processes = LiveProcessTable().listProcesses();
    auto self = find(processes, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->ppid, ::getppid());
    EXPECT_EQ(self->uid, ::getuid());
    EXPECT_EQ(self->executablePath, fs::read_symlink("/proc/self/exe").native());
    EXPECT_EQ(self->workingDirectory, fs::current_path().native());
    EXPECT_GT(self->footprintBytes, 0u);
    // The start time must be on the wall clock: a value counted from boot, for instance, would
    // land in 1970 and miss the 24-hour window. The 2 seconds allow for rounding in the
    // conversion.
    auto now = std::chrono::system_clock::now();
    EXPECT_LE(self->startTime, now + std::chrono::seconds(2));
    EXPECT_GE(self->startTime, now - std::chrono::hours(24));
    EXPECT_EQ(LiveProcessTable().currentUserID(), ::getuid());
}

TEST(LiveProcessTable, TheRefreshListingReadsTheExecutableOnlyOfTheRunnersPrograms)
{
    TemporaryFolder folder;
    StartedProgram listener(programNamed(folder, "Runner.Listener"), folder.path());
    StartedProgram worker(programNamed(folder, "Runner.Worker"), folder.path());
    StartedProgram other(programNamed(folder, "Runner.Helper"), folder.path());
    ASSERT_TRUE(listener.started() && worker.started() && other.started());
    LiveProcessTable table;
    // The full listing comes first, so the CPU times of the refresh listing may be equal or
    // higher, but not lower.
    const auto full = table.listProcesses();
    const auto light = table.listProcessesForRefresh();

    for (pid_t pid : {::getpid(), listener.pid(), worker.pid(), other.pid()}) {
        SCOPED_TRACE(pid);
        const auto whole = find(full, pid);
        const auto forRefresh = find(light, pid);
        ASSERT_TRUE(whole && forRefresh);
        EXPECT_EQ(forRefresh->workingDirectory, std::nullopt);
        EXPECT_EQ(forRefresh->ppid, whole->ppid);
        EXPECT_EQ(forRefresh->uid, whole->uid);
        EXPECT_EQ(forRefresh->startTime, whole->startTime);
        EXPECT_GE(forRefresh->cpuTimeSeconds, whole->cpuTimeSeconds);
        // For the test process and Runner.Helper the refresh listing has to leave the path empty.
        const bool runnerProgram = pid == listener.pid() || pid == worker.pid();
        EXPECT_EQ(forRefresh->executablePath, runnerProgram ? whole->executablePath : "");
    }
    // Compared with the known path as well, because two empty paths would have passed as equal in
    // the loop.
    EXPECT_EQ(find(light, worker.pid())->executablePath, (folder.path() / "programs/Runner.Worker").native());
}

TEST(LiveProcessTable, StartTimeIsStableAndCPUTimeNeverDecreases)
{
    LiveProcessTable table;
    auto first = find(table.listProcesses(), ::getpid());
    // Use some CPU, bounded by work rather than by time.
    volatile std::uint64_t sink = 0;
    // The volatile sink keeps the compiler from dropping the loop. The sum ends near 1.25e15, well
    // inside 64 bits.
    for (std::uint64_t i = 0; i < 50'000'000; ++i)
        sink = sink + i;
    auto second = find(table.listProcesses(), ::getpid());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->startTime, second->startTime);
    EXPECT_GE(second->cpuTimeSeconds, first->cpuTimeSeconds);
    // A table that reported 0 both times would pass the comparison before this one.
    EXPECT_GT(second->cpuTimeSeconds, 0);
}

// `programName` is the file name and so the command name too; both deletions happen only once the
// child runs.
struct ChildCase {
    const char* name;
    std::string programName;
    bool deleteProgram;
    bool deleteFolder;
};

TEST(LiveProcessTable, AStartedChildAppearsWithItsProgramAndFolder)
{
    // /proc/<pid>/stat puts the command name in parentheses, so the second row gives "(a) b (c)"
    // there. Its name ends at the last ")"; cutting at the first would shift the fields behind it,
    // the parent's pid among them.
    const ChildCase cases[] = {
        {"plain", "worker", false, false},
        {"name with spaces and parentheses", "a) b (c", false, false},
        {"program deleted while it runs", "replaced", true, false},
        {"working folder deleted while it runs", "stays", false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        auto program = programNamed(folder, row.programName);
        auto workingDirectory = folder.makeFolder("work");
        StartedProgram child(program, workingDirectory);
        ASSERT_TRUE(child.started());
        // Done after the start, since the exec or the chdir would fail otherwise. The running
        // process keeps the file and the folder alive; only their names go.
        if (row.deleteProgram)
            fs::remove(program);
        if (row.deleteFolder)
            fs::remove(workingDirectory);

        auto process = find(LiveProcessTable().listProcesses(), child.pid());
        ASSERT_TRUE(process);
        EXPECT_EQ(process->ppid, ::getpid());
        EXPECT_EQ(process->uid, ::getuid());
        // Once the file or folder is deleted, the kernel's link to it ends in " (deleted)". The
        // table must report the path without that ending.
        EXPECT_EQ(process->executablePath, program.native());
        EXPECT_EQ(process->workingDirectory, workingDirectory.native());
    }
}

// Runs the table as yet another user and reports what it saw of each pid, one line each.
std::string seenAsStranger(const std::vector<pid_t>& pids)
{
    // The id differs from unprivilegedUserID, which owns the programs in the calling test, so the
    // table runs as neither their owner nor root.
    auto child = testing::runAsUnprivilegedUser([&] {
        auto processes = LiveProcessTable().listProcesses();
        std::ostringstream lines;
        for (pid_t pid : pids) {
            auto process = find(processes, pid);
            if (!process)
                lines << "not listed\n";
            else
                lines << process->uid << ' ' << process->executablePath << ' ' << (process->workingDirectory ? "cwd" : "no cwd") << '\n';
        }
        return lines.str();
    }, testing::unprivilegedUserID - 1);
    // A failed child gives text that cannot equal an expected listing, so the comparison fails and
    // shows the child's output.
    return child.exitedCleanly ? child.output : "child failed: " + child.output;
}

TEST(LiveProcessTable, OtherUsersProcessesAreListedOnlyWhenTheyAreRunnerListeners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting another user's processes needs root";
    TemporaryFolder folder;
    const uid_t owner = testing::unprivilegedUserID;
    StartedProgram listener(programNamed(folder, "Runner.Listener"), "/", owner);
    StartedProgram worker(programNamed(folder, "Runner.Worker"), "/", owner);
    // Differs from the listener only in case, which must be enough to leave it out.
    StartedProgram lowerCase(programNamed(folder, "runner.listener"), "/", owner);
    auto relativeCopy = folder.makeFolder("relative") / "Runner.Listener";
    // Copied to a second folder because "programs" already holds this name. The kernel's command
    // name is then right, and only the relative argv[0] sets the process apart from `listener`.
    fs::copy_file(folder.path() / "programs/Runner.Listener", relativeCopy);
    fs::permissions(relativeCopy, fs::perms(0755));
    StartedProgram relativelyNamed(relativeCopy, "/", owner, "Runner.Listener");
    // Started through a link of another name, which becomes the kernel's name of the process.
    const fs::path realListener = folder.path() / "programs/Runner.Listener";
    const fs::path otherName = folder.makeFolder("links") / "ci-listener";
    fs::create_symlink(realListener, otherName);
    // The two linked processes run the same file under the same kernel name. The first gives the
    // real listener's path as argv[0], the second the path of the link.
    StartedProgram linkedWithItsPath(otherName, "/", owner, realListener.native());
    StartedProgram linkedUnderTheLinksName(otherName, "/", owner);
    for (const auto* program : {&listener, &worker, &lowerCase, &relativelyNamed, &linkedWithItsPath, &linkedUnderTheLinksName})
        ASSERT_TRUE(program->started());

    // Its "exe" is closed to a stranger, so a listener is known by its absolute argv[0].
    const std::string seen = std::to_string(owner) + " " + realListener.native() + " no cwd\n";
    // The lines follow the order of the pids: the listener is seen, the next three are not, the
    // one started with the real path is seen, and the one under the link's name is not.
    EXPECT_EQ(seenAsStranger({listener.pid(), worker.pid(), lowerCase.pid(), relativelyNamed.pid(), linkedWithItsPath.pid(),
                              linkedUnderTheLinksName.pid()}),
              seen + "not listed\nnot listed\nnot listed\n" + seen + "not listed\n");

    // Root reads every link, so it sees each listener's real executable, whatever it was started as.
    LiveProcessTable table;
    // Both listings must agree here. For linkedUnderTheLinksName the kernel's name and argv[0]
    // both say "ci-listener", so the real path can come only from the "exe" link.
    for (const auto& processes : {table.listProcesses(), table.listProcessesForRefresh()})
        for (pid_t pid : {listener.pid(), linkedWithItsPath.pid(), linkedUnderTheLinksName.pid()}) {
            auto process = find(processes, pid);
            ASSERT_TRUE(process) << pid;
            EXPECT_EQ(process->uid, owner);
            EXPECT_EQ(process->executablePath, realListener.native());
        }
}

// Device and inode stay the same when a folder is reached through a bind mount, which a path does
// not. A folder that cannot be read gives an empty identity.
FileIdentity identityOf(const fs::path& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return {};
    return FileIdentity{static_cast<std::int64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

TEST(LiveProcessTable, AProcessThatIsNotDumpableIsListedAsItsRealUsers)
{
    TemporaryFolder folder;
    const fs::path work = folder.makeFolder("work");
    // As the user (not root, who may read every process): its files are root's, its real user is ours.
    auto child = testing::runAsUnprivilegedUser([&] {
        // Started inside the child, so occupant and table run as the same user. The findings go
        // back as text because an expectation failing in a child process would not be counted by
        // the parent.
        testing::FolderOccupant occupant(testing::FolderOccupant::Way::notDumpable, work);
        if (!occupant.ready())
            return std::string("occupant did not start");
        auto process = find(LiveProcessTable().listProcesses(), occupant.pid());
        const auto answer = LiveProcessTable().processesWorkingInside(identityOf(work));
        return std::string(process && process->uid == ::getuid() ? "listed as mine" : "not listed as mine") + ", "
             + (answer.complete ? "judged" : "not judged");
    });
    ASSERT_TRUE(child.exitedCleanly) << child.output;
    // Its working folder is closed to the user: the answer cannot say it is elsewhere.
    EXPECT_EQ(child.output, "listed as mine, not judged");
}

using Way = testing::FolderOccupant::Way;

// The defaults describe the usual row, a process of the test's own user that must be found; the
// row for the sibling folder alone expects none.
struct InsideRow {
    const char* name;
    Way way;
    std::string where; // below the temporary folder; for a bind mount, below the alias
    bool anotherUser = false;
    bool found = true;
};

TEST(LiveProcessTable, FindsEveryProcessWorkingInsideAFolderByItsIdentity)
{
    const bool root = ::geteuid() == 0;
    // "runner2" begins with "runner", so comparing the starts of paths would count it as inside. A
    // thread can have a working folder of its own on Linux, and a path beyond PATH_MAX cannot be
    // read back whole, so those rows need more than the text of the process's "cwd" link.
    const InsideRow rows[] = {
        {"working in the folder", Way::workingDirectory, "runner"},
        {"working below it", Way::workingDirectory, "runner/_work/repo"},
        {"working in a sibling sharing the name's start", Way::workingDirectory, "runner2", false, false},
        {"only a thread working below it", Way::threadOnly, "runner/_work/repo"},
        {"working deeper below it than PATH_MAX", Way::deeperThanPathMax, "runner/_work/repo"},
        {"another user's process working below it", Way::workingDirectory, "runner/_work/repo", true},
        {"through a bind mount of the folder", Way::bindMountAlias, "_work/repo"},
        {"not dumpable, working below it", Way::notDumpable, "runner/_work/repo"},
    };
    for (const InsideRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Skips the row alone; GTEST_SKIP would end the test and the rows after it.
        if (!root && (row.anotherUser || row.way == Way::bindMountAlias)) {
            std::printf("skipped \"%s\": needs root\n", row.name);
            continue;
        }
        TemporaryFolder folder;
        const fs::path runner = folder.makeFolder("runner");
        folder.makeFolder("runner/_work/repo");
        folder.makeFolder("runner2");
        const fs::path alias = folder.makeFolder("alias");
        const bool bound = row.way == Way::bindMountAlias;
        // For the bind mount the occupant gets `runner` as the folder to bind and works in
        // alias/_work/repo, which is runner/_work/repo under another path. The other rows name
        // their folder directly.
        testing::FolderOccupant occupant(row.way, bound ? runner : folder.path() / row.where,
                                         row.anotherUser ? std::optional(testing::unprivilegedUserID) : std::nullopt, alias,
                                         row.where);
        ASSERT_TRUE(occupant.ready());

        const auto answer = LiveProcessTable().processesWorkingInside(identityOf(runner));
        auto found = find(answer.processes, occupant.pid());
        EXPECT_EQ(found.has_value(), row.found);
        EXPECT_EQ(answer.folder, identityOf(runner));
        if (found) {
            EXPECT_EQ(found->uid, row.anotherUser ? testing::unprivilegedUserID : ::getuid());
        }
        // Other users may be unable to look into some processes, so a complete answer is demanded
        // of root alone.
        if (root) {
            EXPECT_TRUE(answer.complete) << "root judges every process";
        }
    }
}

// A sub-folder bound on its own elsewhere (a container job's volume) is inside the folder all the
// same; and what a walk up from there passed is not taken as elsewhere for a process that reached
// the same folders through the folder itself.
TEST(LiveProcessTable, AProcessWorkingInASubFolderBoundElsewhereIsFoundAndHidesNoOther)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a bind mount needs root";
    TemporaryFolder folder;
    const fs::path runner = folder.makeFolder("runner");
    const fs::path repo = folder.makeFolder("runner/_work/repo");
    // The occupant works in volume/repo. Going up from there leads through "volume" to the
    // temporary folder and does not meet `runner`, although repo itself lies below it.
    testing::FolderOccupant throughTheVolume(Way::bindMountAlias, runner / "_work", std::nullopt, folder.makeFolder("volume"),
                                             "repo");
    testing::FolderOccupant throughTheFolder(Way::workingDirectory, repo);
    ASSERT_TRUE(throughTheVolume.ready() && throughTheFolder.ready());

    const auto answer = LiveProcessTable().processesWorkingInside(identityOf(runner));
    EXPECT_TRUE(find(answer.processes, throughTheVolume.pid()));
    EXPECT_TRUE(find(answer.processes, throughTheFolder.pid()));
}

} // namespace
} // namespace corvane
