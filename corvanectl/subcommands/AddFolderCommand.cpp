/*
 * Reads one path, checks that it is a folder, stores it among the watched folders and prints the
 * status of the runner found there. readAddFolder() fills in the command and run() carries it out
 * through the session. The order in run() matters: the folder is stored before the rebuild, and
 * the view is copied after it, so that the new runner can be in the view.
 */
#include "subcommands/AddFolderCommand.h"

#include "CoordinatorStatusView.h"
#include "Session.h"
#include "common/DisplayText.h"
#include "filesystem/FileSystemReader.h"
#include "filesystem/Paths.h"
#include "model/PopoverViewModel.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerStatusText.h"
#include "subcommands/CommandArguments.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace corvane::ctl {

namespace {

constexpr CommandSynopsis addFolderSynopses[] = {
    {"add-folder PATH", "watch a runner folder"},
};

constexpr std::string_view addFolderHelp =
    "Usage: corvanectl add-folder PATH\n\n"
    "Adds a configured runner folder (one holding .runner) to the folders Corvane watches, the\n"
    "same list the application's \"Add a runner folder\" keeps, then prints the runner's status.\n\n"
    "  -h, --help this help\n";

CommandReading readAddFolder(const CommandArguments& args)
{
    if (auto error = args.requirePositional(1, "PATH"))
        return *error;
    auto addFolder = std::make_shared<AddFolderCommand>();
    addFolder->path = args.positional()[0];
    // An argument can be present and still empty, as in add-folder "", which the count check does
    // not catch.
    if (addFolder->path.empty())
        return args.usage("PATH is empty");
    return addFolder;
}

// The runner discovery made of an added folder: the one at that path, or the same folder by identity.
const RunnerSnapshot* runnerAt(const std::vector<RunnerSnapshot>& runners, const std::filesystem::path& folder,
                               const std::optional<FileIdentity>& identity)
{
    // Identity finds the folder when the two paths are spelled differently, for example through a
    // symbolic link. It must be present to count, because two empty optionals compare equal and
    // would match a runner whose identity is unknown.
    auto found = std::find_if(runners.begin(), runners.end(), [&](const RunnerSnapshot& r) {
        return paths::standardized(r.rootURL) == folder || (identity && r.identity == identity);
    });
    // The pointer leads into the caller's vector and is valid only as long as that is neither
    // changed nor destroyed.
    return found == runners.end() ? nullptr : &*found;
}

std::string watchedText(const std::filesystem::path& folder, const RunnerSnapshot& runner, const StatusView& view)
{
    return "Watching " + DisplayText::oneLine(folder.string()) + "\n" + DisplayText::oneLine(runner.name) + "  " +
           RunnerStatusText::allRunnersStatus(runner, view.now, view.stuckThresholdHours) +
           (runner.diskUsage ? "  " + RunnerFormatting::formatSize(runner.diskUsage->totalBytes()) : "") + "  " +
           runner.id + "\n";
}

} // namespace

const CommandDescriptor addFolderDescriptor{"add-folder", addFolderSynopses, addFolderHelp, false, {}, readAddFolder};

// The unnamed flag is the answer to a confirmation, which this command does not ask for.
QCoro::Task<int> AddFolderCommand::run(Session& session, bool) const
{
    std::error_code error;
    // A relative path is resolved against the current directory before it is stored, since another
    // process may start elsewhere. A failure lands in the error code, tested below, and does not
    // throw.
    const std::filesystem::path folder = paths::standardized(std::filesystem::absolute(path, error));
    // The application's chooser returns only existing folders; a path that is none is a typing error.
    if (error || !session.fileReader().isDirectory(folder))
        co_return session.refuse("corvanectl add-folder: " + path + " is not a folder.");
    co_await session.viewModel().fullRefresh();
    session.addUserAddedRoot(folder);
    session.viewModel().rebuildNow();
    const StatusView view = statusViewOf(session.viewModel());
    const RunnerSnapshot* runner = runnerAt(view.runners, folder, session.fileReader().identityIfReadable(folder));
    // The folder stays stored in this case; the failure status says only that no runner showed up
    // there.
    if (!runner) {
        session.console().err("Added " + folder.string() + ", but no runner was found there.\n");
        co_return ExitStatus::actionFailed;
    }
    session.console().out(watchedText(folder, *runner, view));
    co_return ExitStatus::success;
}

} // namespace corvane::ctl
