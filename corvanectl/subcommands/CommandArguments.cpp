/*
 * Wraps Qt's command-line parser for a single command and converts between its QStrings and the
 * std::strings the commands use. The constructor registers the options the descriptor names and
 * parses at once; the getters only read that result, so parseError() is to be asked first. usage()
 * gives the parser's errors and those of the commands' own readers the same form.
 */
#include "subcommands/CommandArguments.h"

namespace corvane::ctl {

namespace {

const QCommandLineOption helpOption({"h", "help"}, "");
const QCommandLineOption yesOption({"y", "yes"}, "");

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string text(const QString& value)
{
    return value.toStdString();
}

std::vector<std::string> texts(const QStringList& values)
{
    std::vector<std::string> result;
    for (const QString& value : values)
        result.push_back(text(value));
    return result;
}

} // namespace

CommandArguments::CommandArguments(const CommandDescriptor& command, const QStringList& arguments)
    : name_(command.name), confirms_(command.confirms)
{
    // Makes "-yes" mean --yes; by default Qt would read it as the short options y, e and s.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addOption(helpOption);
    if (confirms_)
        parser_.addOption(yesOption);
    // Qt takes an option with an empty value name for a flag, and one with a name such as LIST as
    // needing a value.
    for (const CommandOption& option : command.options)
        parser_.addOption(QCommandLineOption(qText(option.name), "", qText(option.valueName)));
    // Qt skips the first entry as the program's name; without it the first real argument would be
    // lost.
    ok_ = parser_.parse(QStringList{QStringLiteral("corvanectl")} + arguments);
}

std::optional<UsageError> CommandArguments::parseError() const
{
    if (ok_)
        return std::nullopt;
    return usage(text(parser_.errorText()));
}

bool CommandArguments::helpAsked() const
{
    return parser_.isSet(helpOption);
}

bool CommandArguments::yes() const
{
    // confirms_ is tested first because -y is registered only for confirming commands, and Qt
    // warns when asked about an option it does not know.
    return confirms_ && parser_.isSet(yesOption);
}

UsageError CommandArguments::usage(const std::string& message) const
{
    return {"corvanectl " + name_ + ": " + message + "\nRun 'corvanectl " + name_ + " --help' for its usage."};
}

std::optional<UsageError> CommandArguments::requirePositional(std::size_t count, const std::string& what) const
{
    const std::vector<std::string> given = positional();
    if (given.size() < count)
        return usage("missing " + what);
    // Names the first surplus word: with a count of 1 and the words a b c, given[1] is b.
    if (given.size() > count)
        return usage("unexpected argument '" + given[count] + "'");
    return std::nullopt;
}

bool CommandArguments::isSet(const CommandOption& option) const
{
    return parser_.isSet(qText(option.name));
}

std::string CommandArguments::value(const CommandOption& option) const
{
    return text(parser_.value(qText(option.name)));
}

std::vector<std::string> CommandArguments::values(const CommandOption& option) const
{
    return texts(parser_.values(qText(option.name)));
}

std::vector<std::string> CommandArguments::positional() const
{
    return texts(parser_.positionalArguments());
}

} // namespace corvane::ctl
