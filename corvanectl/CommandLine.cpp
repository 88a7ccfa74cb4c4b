#include "CommandLine.h"

#include "HelpTexts.h"
#include "state/CleanupSectionTexts.h"

#include <QCommandLineParser>

#include <functional>
#include <map>

// GCC 12 warns that the optional strings of one command may be used uninitialized while another
// command is moved into the variant (GCC bug 80635, a false positive of -Wmaybe-uninitialized).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace corvane::ctl {

namespace {

using coordinator::ServiceAction;

const QCommandLineOption helpOption({"h", "help"}, "");
const QCommandLineOption yesOption({"y", "yes"}, "");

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

// One command's arguments, read by Qt's parser against the options the command has.
class CommandArguments {
public:
    CommandArguments(std::string name, const QStringList& arguments, const QList<QCommandLineOption>& options)
        : name_(std::move(name))
    {
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser_.addOption(helpOption);
        parser_.addOptions(options);
        ok_ = parser_.parse(QStringList{QStringLiteral("corvanectl")} + arguments);
    }

    std::optional<ParsedCommandLine> helpOrError() const
    {
        if (!ok_)
            return usage(text(parser_.errorText()));
        if (parser_.isSet(helpOption))
            return HelpRequest{commandHelp(name_)};
        return std::nullopt;
    }
    UsageError usage(const std::string& message) const
    {
        return {"corvanectl " + name_ + ": " + message + "\nRun 'corvanectl " + name_ + " --help' for its usage."};
    }
    bool isSet(const QCommandLineOption& option) const { return parser_.isSet(option); }
    std::string value(const QCommandLineOption& option) const { return text(parser_.value(option)); }
    std::vector<std::string> values(const QCommandLineOption& option) const { return texts(parser_.values(option)); }
    std::vector<std::string> positional() const { return texts(parser_.positionalArguments()); }

private:
    std::string name_;
    QCommandLineParser parser_;
    bool ok_ = false;
};

using CommandReader = std::function<ParsedCommandLine(const QStringList&)>;

// A command that takes exactly `count` positional arguments.
std::optional<UsageError> requireArguments(const CommandArguments& args, std::size_t count, const std::string& what)
{
    const std::size_t given = args.positional().size();
    if (given < count)
        return args.usage("missing " + what);
    if (given > count)
        return args.usage("unexpected argument '" + args.positional()[count] + "'");
    return std::nullopt;
}

ParsedCommandLine readStatus(const QStringList& arguments)
{
    const QCommandLineOption json("json", "");
    const QCommandLineOption fresh("fresh", "");
    CommandArguments args("status", arguments, {json, fresh});
    if (auto early = args.helpOrError())
        return *early;
    if (auto error = requireArguments(args, 0, ""))
        return *error;
    return Invocation{StatusCommand{args.isSet(json), args.isSet(fresh)}};
}

ParsedCommandLine readMetrics(const QStringList& arguments)
{
    const QCommandLineOption output("output", "", "FILE");
    const QCommandLineOption fresh("fresh", "");
    CommandArguments args("metrics", arguments, {output, fresh});
    if (auto early = args.helpOrError())
        return *early;
    if (auto error = requireArguments(args, 0, ""))
        return *error;
    if (args.isSet(output) && args.value(output).empty())
        return args.usage("--output needs a file name");
    MetricsCommand metrics;
    metrics.fresh = args.isSet(fresh);
    if (args.isSet(output))
        metrics.outputFile = args.value(output);
    return Invocation{std::move(metrics)};
}

std::optional<CleanupSection> sectionNamed(const std::string& name)
{
    for (const CleanupSectionText& text : cleanupSectionTexts)
        if (name == text.name)
            return text.section;
    return std::nullopt;
}

std::variant<std::set<CleanupSection>, std::string> readSections(const std::string& list)
{
    std::set<CleanupSection> sections;
    for (const QString& piece : QString::fromStdString(list).split(u',')) {
        const std::string name = text(piece.trimmed());
        auto section = sectionNamed(name);
        if (!section)
            return "unknown section '" + name + "' (checkouts, toolCache, actionsAndTemp, oldLogs)";
        sections.insert(*section);
    }
    return sections;
}

ParsedCommandLine readCleanInactive(const CommandArguments& args, bool yes, bool oldLogs,
                                    std::vector<std::string> except)
{
    // "--except a b" leaves out a and b: runners after the option belong to it.
    if (except.empty() && !args.positional().empty())
        return args.usage("--inactive takes no RUNNER; leave runners out with --except");
    for (const std::string& runner : args.positional())
        except.push_back(runner);
    return Invocation{CleanInactiveCommand{oldLogs, std::move(except)}, yes};
}

ParsedCommandLine readClean(const QStringList& arguments)
{
    const QCommandLineOption sections("sections", "", "LIST");
    const QCommandLineOption inactive("inactive", "");
    const QCommandLineOption oldLogs("old-logs", "");
    const QCommandLineOption except("except", "", "RUNNER");
    CommandArguments args("clean", arguments, {yesOption, sections, inactive, oldLogs, except});
    if (auto early = args.helpOrError())
        return *early;
    const bool yes = args.isSet(yesOption);
    if (args.isSet(inactive)) {
        if (args.isSet(sections))
            return args.usage("--sections is for named runners; with --inactive choose --old-logs");
        return readCleanInactive(args, yes, args.isSet(oldLogs), args.values(except));
    }
    if (args.isSet(oldLogs) || args.isSet(except))
        return args.usage(std::string(args.isSet(oldLogs) ? "--old-logs" : "--except") + " needs --inactive");
    if (args.positional().empty())
        return args.usage("missing RUNNER (or --inactive)");
    std::set<CleanupSection> chosen = defaultCleanSections();
    if (args.isSet(sections)) {
        auto read = readSections(args.value(sections));
        if (auto* message = std::get_if<std::string>(&read))
            return args.usage(*message);
        chosen = std::get<std::set<CleanupSection>>(read);
    }
    return Invocation{CleanCommand{args.positional(), chosen}, yes};
}

std::optional<ServiceAction> actionNamed(const std::string& name)
{
    if (name == "start")
        return ServiceAction::start;
    if (name == "stop")
        return ServiceAction::stop;
    if (name == "restart")
        return ServiceAction::restart;
    return std::nullopt;
}

ParsedCommandLine readService(const QStringList& arguments)
{
    const QCommandLineOption force("force", "");
    CommandArguments args("service", arguments, {yesOption, force});
    if (auto early = args.helpOrError())
        return *early;
    if (args.positional().empty())
        return args.usage("missing start, stop or restart");
    auto action = actionNamed(args.positional()[0]);
    if (!action)
        return args.usage("unknown action '" + args.positional()[0] + "' (start, stop or restart)");
    if (auto error = requireArguments(args, 2, "RUNNER"))
        return *error;
    return Invocation{ServiceCommand{*action, args.positional()[1], args.isSet(force)}, args.isSet(yesOption)};
}

ParsedCommandLine readRemove(const QStringList& arguments)
{
    CommandArguments args("remove", arguments, {yesOption});
    if (auto early = args.helpOrError())
        return *early;
    if (auto error = requireArguments(args, 1, "RUNNER"))
        return *error;
    return Invocation{RemoveCommand{args.positional()[0]}, args.isSet(yesOption)};
}

ParsedCommandLine readReinstate(const QStringList& arguments)
{
    const QCommandLineOption labels("labels", "", "TEXT");
    CommandArguments args("reinstate", arguments, {yesOption, labels});
    if (auto early = args.helpOrError())
        return *early;
    if (auto error = requireArguments(args, 1, "RUNNER"))
        return *error;
    ReinstateCommand reinstate{args.positional()[0], std::nullopt};
    if (args.isSet(labels))
        reinstate.labels = args.value(labels);
    return Invocation{std::move(reinstate), args.isSet(yesOption)};
}

ParsedCommandLine readAddFolder(const QStringList& arguments)
{
    CommandArguments args("add-folder", arguments, {});
    if (auto early = args.helpOrError())
        return *early;
    if (auto error = requireArguments(args, 1, "PATH"))
        return *error;
    if (args.positional()[0].empty())
        return args.usage("PATH is empty");
    return Invocation{AddFolderCommand{args.positional()[0]}};
}

const std::map<std::string, CommandReader>& commandReaders()
{
    static const std::map<std::string, CommandReader> readers = {
        {"status", readStatus}, {"metrics", readMetrics}, {"clean", readClean}, {"service", readService},
        {"remove", readRemove}, {"reinstate", readReinstate}, {"add-folder", readAddFolder},
    };
    return readers;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return UsageError{"corvanectl: missing COMMAND\n" + programHelp()};
    const std::string first = text(arguments.first());
    if (first == "-h" || first == "--help" || first == "help") {
        const char* help = arguments.size() > 1 ? commandHelp(text(arguments[1])) : nullptr;
        return HelpRequest{help ? help : programHelp()};
    }
    auto reader = commandReaders().find(first);
    if (reader == commandReaders().end())
        return UsageError{"corvanectl: unknown command '" + first + "'\nRun 'corvanectl --help' for the commands."};
    return reader->second(arguments.mid(1));
}

bool wantsFreshDiskUsage(const Invocation& invocation)
{
    if (auto* status = std::get_if<StatusCommand>(&invocation.command))
        return status->fresh;
    auto* metrics = std::get_if<MetricsCommand>(&invocation.command);
    return metrics && metrics->fresh;
}

} // namespace corvane::ctl
