#include "HelpTexts.h"

#include <map>

namespace corvane::ctl {

namespace {

constexpr const char* confirmationNote =
    "\nShows what the confirmation screen shows, then asks \"Proceed? [y/N]\". Without a terminal on\n"
    "standard input it refuses (exit status 2) unless --yes is given.\n"
    "RUNNER is a runner's id, or else its exact name (corvanectl status lists both).\n"
    "Exit status: 0 done, 1 the action ended with an error, 2 usage error, unknown or ambiguous\n"
    "runner, action not offered for the runner, or not confirmed.\n";

const std::map<std::string, std::string>& commandHelps()
{
    static const std::map<std::string, std::string> helps = {
        {"status", "Usage: corvanectl status [--json] [--fresh]\n\n"
                   "Refreshes everything once (service status, GitHub, disk usage of runners that are not busy),\n"
                   "then prints what the popover shows and the list of all runners. CPU use is a rate between\n"
                   "the processes read at the start and at the end of the refresh, at least a quarter second\n"
                   "apart. A folder measured in the last ten minutes, by Corvane or corvanectl, is not walked\n"
                   "again; its size says how old it is.\n\n"
                   "  --json     one JSON object instead (schemaVersion 1), for scripts and monitoring\n"
                   "  --fresh    measure every folder's disk usage now\n"
                   "  -h, --help this help\n"},
        {"metrics", "Usage: corvanectl metrics [--output FILE] [--fresh]\n\n"
                    "Refreshes everything once, as status does, then prints the status in Prometheus's text\n"
                    "exposition format.\n\n"
                    "  --output FILE  write FILE instead, through a temporary file beside it renamed over it, as\n"
                    "                 node_exporter's textfile collector requires (name it *.prom)\n"
                    "  --fresh        measure every folder's disk usage now\n"
                    "  -h, --help     this help\n"},
        {"clean", std::string("Usage: corvanectl clean RUNNER... [--sections LIST] [--yes]\n"
                              "       corvanectl clean --inactive [--old-logs] [--except RUNNER...] [--yes]\n\n"
                              "Cleans a runner's cache: its service is paused, the chosen sections are deleted item\n"
                              "by item under the safety guard, and the service is started again. Only an idle runner\n"
                              "under its own service can be cleaned by name.\n\n"
                              "  --sections LIST   comma-separated: checkouts, toolCache, actionsAndTemp, oldLogs\n"
                              "                    (default: checkouts,toolCache,actionsAndTemp)\n"
                              "  --inactive        every inactive runner with cache to reclaim (offered from 100 MB)\n"
                              "  --old-logs        with --inactive: also delete old runner logs\n"
                              "  --except RUNNER   with --inactive: leave this runner out (repeatable; more RUNNERs\n"
                              "                    may follow)\n"
                              "  -y, --yes         proceed without asking\n"
                              "  -h, --help        this help\n") +
                      confirmationNote},
        {"service", std::string("Usage: corvanectl service start|stop|restart RUNNER [--force] [--yes]\n\n"
                                "Starts, stops or restarts the runner's launch-agent service. Start is offered for a\n"
                                "stopped runner, stop and restart for a busy or idle one, all only for a runner under\n"
                                "its own service.\n\n"
                                "  --force    stop or restart a busy runner: I understand the running job will fail\n"
                                "  -y, --yes  proceed without asking\n"
                                "  -h, --help this help\n") +
                        confirmationNote},
        {"remove", std::string("Usage: corvanectl remove RUNNER [--yes]\n\n"
                               "Removes a runner GitHub dropped from this machine: stops and uninstalls its service\n"
                               "and moves its folder to the Trash. Nothing changes on GitHub. Not while it is busy.\n\n"
                               "  -y, --yes  proceed without asking\n"
                               "  -h, --help this help\n") +
                       confirmationNote},
        {"reinstate", std::string("Usage: corvanectl reinstate RUNNER [--labels \"a, b\"] [--yes]\n\n"
                                  "Registers a runner GitHub dropped again, with the same name, repository and work\n"
                                  "folder, through a one-hour token from gh that is never stored; then starts it.\n\n"
                                  "  --labels TEXT  the labels, separated by commas (default: the labels GitHub last\n"
                                  "                 reported, else self-hosted, macOS, ARM64 and the runner's name)\n"
                                  "  -y, --yes      proceed without asking\n"
                                  "  -h, --help     this help\n") +
                          confirmationNote},
        {"add-folder", "Usage: corvanectl add-folder PATH\n\n"
                       "Adds a configured runner folder (one holding .runner) to the folders Corvane watches, the\n"
                       "same list the application's \"Add a runner folder\" keeps, then prints the runner's status.\n\n"
                       "  -h, --help this help\n"},
    };
    return helps;
}

} // namespace

std::string programHelp()
{
    return "Usage: corvanectl COMMAND [OPTIONS]\n\n"
           "Watches and manages the self-hosted GitHub Actions runners of this machine, as the Corvane\n"
           "tray application does, from a terminal or a script.\n\n"
           "Commands:\n"
           "  status [--json] [--fresh]               what the popover shows, and every runner\n"
           "  metrics [--output FILE] [--fresh]       Prometheus text format, for node_exporter\n"
           "  clean RUNNER... [--sections LIST]       clean runners' cache\n"
           "  clean --inactive [--old-logs] [--except RUNNER...]\n"
           "                                          clean every inactive runner's cache\n"
           "  service start|stop|restart RUNNER [--force]\n"
           "                                          control a runner's service\n"
           "  remove RUNNER                           remove a runner GitHub dropped\n"
           "  reinstate RUNNER [--labels \"a, b\"]      register a dropped runner again\n"
           "  add-folder PATH                         watch a runner folder\n\n"
           "Run 'corvanectl COMMAND --help' for a command's options.\n"
           "Environment: CORVANE_LAUNCHCTL (the launchctl to run), CORVANE_GH (the gh to use).\n"
           "Exit status: 0 success, 1 an action ended with an error, 2 usage error, unknown or\n"
           "ambiguous runner, or refused confirmation.\n";
}

const char* commandHelp(const std::string& command)
{
    auto found = commandHelps().find(command);
    return found == commandHelps().end() ? nullptr : found->second.c_str();
}

} // namespace corvane::ctl
