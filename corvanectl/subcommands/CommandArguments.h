#pragma once

#include "subcommands/CommandDescriptor.h"

#include <QCommandLineParser>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ctl {

// One command's arguments, read by Qt's parser against the options the command has.
class CommandArguments {
public:
    CommandArguments(const CommandDescriptor& command, const QStringList& arguments);

    // Qt's parser refused the arguments (an unknown option, a missing value).
    std::optional<UsageError> parseError() const;
    bool helpAsked() const;
    bool yes() const;

    // `message` as the command's usage error, pointing at its --help.
    UsageError usage(const std::string& message) const;
    // A usage error unless exactly `count` positional arguments were given; `what` names them.
    std::optional<UsageError> requirePositional(std::size_t count, const std::string& what) const;

    bool isSet(const CommandOption& option) const;
    std::string value(const CommandOption& option) const;
    std::vector<std::string> values(const CommandOption& option) const;
    std::vector<std::string> positional() const;

private:
    std::string name_;
    bool confirms_ = false;
    QCommandLineParser parser_;
    bool ok_ = false;
};

} // namespace corvane::ctl
