#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace corvane::ctl {

class CommandArguments;
class Session;

// What one command was asked to do, read from its arguments; it runs itself on the session.
class CommandRequest {
public:
    virtual ~CommandRequest() = default;
    // `yes`: proceed without asking (the only way to act without a terminal).
    virtual QCoro::Task<int> run(Session& session, bool yes) const = 0;
    // Whether it asks for disk usage measured now, not reused from the shared cache.
    virtual bool wantsFreshDiskUsage() const { return false; }
};

// Arguments that make no command: the message says what is wrong and where help is.
struct UsageError {
    std::string message;
};

// An option of one command, as Qt's parser reads it: a flag, or one taking a value.
struct CommandOption {
    std::string_view name;
    std::string_view valueName = {}; // empty for a flag
};

// One line of the program's list of commands: a form of the command and what it does.
struct CommandSynopsis {
    std::string_view form;
    std::string_view purpose;
};

using CommandReading = std::variant<std::shared_ptr<const CommandRequest>, UsageError>;

// One command of corvanectl, all in its own file: its name, its lines in the program's help, its
// own --help, its options and how they become a request. CommandTable lists every one.
struct CommandDescriptor {
    std::string_view name;
    std::span<const CommandSynopsis> synopses;
    std::string_view help;
    // It confirms before it acts: it takes -y/--yes, and its help ends with how confirmation works.
    bool confirms = false;
    // Besides -h/--help (every command's) and -y/--yes.
    std::span<const CommandOption> options;
    // The arguments already parsed against the options, --help already answered.
    CommandReading (*read)(const CommandArguments& arguments) = nullptr;
};

} // namespace corvane::ctl
