#pragma once

#include "layout/CleanupSection.h"
#include "model/CoordinatorTypes.h"

#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ctl {

// What the user asked corvanectl to do, read from its arguments.

struct StatusCommand {
    bool json = false;
    bool fresh = false; // measure every folder anew instead of reusing a recent measurement
};
struct MetricsCommand {
    std::optional<std::string> outputFile;
    bool fresh = false;
};
// Clean the named runners, as the one-runner clean screen does.
struct CleanCommand {
    std::vector<std::string> runners;
    std::set<CleanupSection> sections;
};
// Clean every inactive runner but the excepted ones, as the clean-inactive screen does.
struct CleanInactiveCommand {
    bool oldLogs = false;
    std::vector<std::string> except;
};
struct ServiceCommand {
    coordinator::ServiceAction action = coordinator::ServiceAction::start;
    std::string runner;
    bool force = false;
};
struct RemoveCommand {
    std::string runner;
};
struct ReinstateCommand {
    std::string runner;
    std::optional<std::string> labels;
};
struct AddFolderCommand {
    std::string path;
};

using Command = std::variant<StatusCommand, MetricsCommand, CleanCommand, CleanInactiveCommand, ServiceCommand,
                             RemoveCommand, ReinstateCommand, AddFolderCommand>;

struct Invocation {
    Command command;
    // Proceed without asking (the only way to act without a terminal).
    bool yes = false;
};
// --help of the program or of one command: the text to print.
struct HelpRequest {
    std::string text;
};
// Arguments that make no command: the message says what is wrong and where help is.
struct UsageError {
    std::string message;
};

using ParsedCommandLine = std::variant<Invocation, HelpRequest, UsageError>;

// `arguments` without the program's own name.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// Whether the command asks for disk usage measured now, not reused from the shared cache.
bool wantsFreshDiskUsage(const Invocation& invocation);

} // namespace corvane::ctl
