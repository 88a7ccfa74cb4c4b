/*
 * Builds the command plans for launchctl and for the runner's own scripts; nothing is run here.
 * The script plans go through scriptCommand, which uses the runner folder both to locate the
 * script and as the working directory, while the launchctl plans set no working directory. Both
 * config.sh plans receive their token through the environment, and reinstateConfigureCommand
 * validates its input before it builds anything.
 */
#include "commands/RunnerControl.h"

#include "config/StrictPatterns.h"
#include "filesystem/RunnerCoreError.h"
#include "layout/RunnerFolderLayout.h"

namespace corvane::RunnerControl {
namespace {

constexpr double serviceTimeout = 30;
constexpr double printTimeout = 15;
constexpr double registrationTimeout = 60;
constexpr const char* tokenVariable = "ACTIONS_RUNNER_INPUT_TOKEN";

std::string domain(std::uint32_t uid)
{
    return "gui/" + std::to_string(uid);
}

CommandPlan scriptCommand(const std::filesystem::path& rootURL, const char* script, std::vector<std::string> arguments,
                          double timeout)
{
    // The empty braces are the environment, which callers with a token fill in afterwards.
    return CommandPlan{rootURL / script, std::move(arguments), {}, rootURL, timeout};
}

// A path below the runner folder that never climbs out of it, whose first folder is one the cleanup
// takes for a work folder: never "bin", "_diag" or another of the runner's own entries.
bool isValidWorkFolder(std::string_view workFolder)
{
    // This looks for two dots anywhere, so a name such as a..b is refused along with ../x.
    if (workFolder.find("..") != std::string_view::npos)
        return false;
    // For "jobs/a", the first pass refuses "jobs" on any problem; the second refuses "a" only when
    // it is not a plain name, since reserved names matter just at the top level.
    for (bool first = true;; first = false) {
        // Without a further slash, find returns npos and substr takes all that is left, which is
        // how the size test below recognises the last component.
        const std::string_view component = workFolder.substr(0, workFolder.find('/'));
        const auto problem = RunnerFolderLayout::workFolderProblem(component);
        if (problem && (first || *problem == RunnerFolderLayout::WorkFolderProblem::notAPlainName))
            return false;
        if (component.size() == workFolder.size())
            return true;
        // The extra 1 skips the slash. After a trailing slash, an empty component remains and is
        // checked in the next pass.
        workFolder.remove_prefix(component.size() + 1);
    }
}

// Stops at the first failure, in the order name, labels, work folder, and the exception carries
// the offending value. Labels have to match the same pattern as the runner name.
void validate(const ReinstateConfig& config)
{
    if (!StrictPatterns::isValidRunnerName(config.name))
        throw RunnerCoreError::invalidName(config.name);
    for (const auto& label : config.labels)
        if (!StrictPatterns::isValidRunnerName(label))
            throw RunnerCoreError::invalidName(label);
    if (!isValidWorkFolder(config.workFolder))
        throw RunnerCoreError::invalidName(config.workFolder);
}

std::string joinedLabels(const std::vector<std::string>& labels)
{
    std::string joined;
    for (const auto& label : labels)
        joined += (joined.empty() ? "" : ",") + label;
    return joined;
}

} // namespace

CommandPlan startServiceCommand(std::uint32_t uid, const std::string& /*label: bootstrap loads by plist*/,
                                const std::filesystem::path& plistURL, const std::filesystem::path& launchctlURL)
{
    return CommandPlan{launchctlURL, {"bootstrap", domain(uid), plistURL.string()}, {}, std::nullopt, serviceTimeout};
}

CommandPlan stopServiceCommand(std::uint32_t uid, const std::string& label, const std::filesystem::path& launchctlURL)
{
    // With uid 501 and label x the target is gui/501/x; bootstrap instead takes the domain and the
    // plist path as two arguments.
    return CommandPlan{launchctlURL, {"bootout", domain(uid) + "/" + label}, {}, std::nullopt, serviceTimeout};
}

CommandPlan printServiceCommand(std::uint32_t uid, const std::string& label, const std::filesystem::path& launchctlURL)
{
    return CommandPlan{launchctlURL, {"print", domain(uid) + "/" + label}, {}, std::nullopt, printTimeout};
}

CommandPlan svcInstallCommand(const std::filesystem::path& rootURL)
{
    return scriptCommand(rootURL, "svc.sh", {"install"}, serviceTimeout);
}

CommandPlan svcUninstallCommand(const std::filesystem::path& rootURL)
{
    return scriptCommand(rootURL, "svc.sh", {"uninstall"}, serviceTimeout);
}

CommandPlan removeLocalConfigCommand(const std::filesystem::path& rootURL, const std::string& token)
{
    auto plan = scriptCommand(rootURL, "config.sh", {"remove"}, serviceTimeout);
    // describe prints arguments but masks environment values, so the token must not move into the
    // argument list.
    plan.environment = {{tokenVariable, token}};
    return plan;
}

CommandPlan reinstateConfigureCommand(const ReinstateConfig& config, const std::string& token)
{
    validate(config);
    const std::string repositoryURL = config.repo.webURL(); // on the runner's own host
    // --unattended keeps config.sh from prompting for answers.
    std::vector<std::string> arguments = {"--unattended", "--url", repositoryURL, "--name", config.name,
                                          "--work", config.workFolder, "--replace"};
    // With no custom labels the option is left out altogether, not passed with an empty value.
    if (!config.labels.empty()) {
        arguments.push_back("--labels");
        arguments.push_back(joinedLabels(config.labels));
    }
    auto plan = scriptCommand(config.rootURL, "config.sh", std::move(arguments), registrationTimeout);
    plan.environment = {{tokenVariable, token}};
    return plan;
}

} // namespace corvane::RunnerControl
