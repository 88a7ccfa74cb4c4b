// The launchctl stand-in: "bootstrap gui/UID PLIST", "bootout gui/UID/LABEL" (or "gui/UID PLIST")
// and "print gui/UID/LABEL", with launchd's exit codes and texts. Loading and unloading go to the
// sandbox's launchd; "print" reads the record the service's supervisor keeps.

#include "LaunchdClient.h"
#include "LaunchctlPrint.h"
#include "ServiceDefinition.h"
#include "ServiceStatus.h"
#include "SimError.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace corvane::sim {

namespace {

constexpr int usageError = 64;

// The parsed form of "gui/UID" or "gui/UID/LABEL". The commands tell the two apart by whether the
// label is empty.
struct Target {
    uid_t uid = 0;
    std::string label; // empty for a domain target
};

// Gives nullopt unless the text starts with "gui/" and all of the part up to the next slash is a
// number that fits uid_t. "gui/501/com.x" gives uid 501 and label "com.x", while "gui/501x" fails
// because from_chars stops before the end. "gui/501/" yields an empty label and so counts as a
// domain target.
std::optional<Target> parseTarget(const std::string& text)
{
    if (text.rfind("gui/", 0) != 0)
        return std::nullopt;
    std::string rest = text.substr(4);
    size_t slash = rest.find('/');
    std::string uidText = rest.substr(0, slash);
    Target target;
    auto [end, problem] = std::from_chars(uidText.data(), uidText.data() + uidText.size(), target.uid);
    if (uidText.empty() || problem != std::errc() || end != uidText.data() + uidText.size())
        return std::nullopt;
    if (slash != std::string::npos)
        target.label = rest.substr(slash + 1);
    return target;
}

int usage(const std::string& subcommand)
{
    // The format already supplies the outer angle brackets, so the bootstrap text comes out as
    // "<domain-target> <path>".
    std::fprintf(stderr, "Unrecognized target specifier.\nUsage: launchctl %s <%s>\n", subcommand.c_str(),
                 subcommand == "bootstrap" ? "domain-target> <path" : "service-target");
    return usageError;
}

// Turns a refused answer into launchctl's error text and returns its code, which becomes the exit
// code. An answer without a code counts as 5, the input/output error.
int failed(const char* what, const json& answer)
{
    int code = answer.value("code", 5);
    std::fprintf(stderr, "%s failed: %d: %s\n", what, code, answer.value("error", "Input/output error").c_str());
    if (code == 5)
        std::fprintf(stderr, "Try re-running the command as root for richer errors.\n");
    if (answer.contains("detail"))
        std::fprintf(stderr, "(simulated launchd: %s)\n", answer["detail"].get<std::string>().c_str());
    return code;
}

// A launchd that can't be reached is reported in the same shape as a refusal, so callers handle
// both through failed(). The 25 seconds must stay well above launchd's 8-second stop grace, since
// a bootout is answered only when the service's supervisor has ended.
json ask(const SandboxPaths& sandbox, const json& request)
{
    try {
        return launchdRequest(sandbox, request, std::chrono::seconds(25));
    } catch (const SimError& error) {
        return {{"ok", false}, {"code", 5}, {"error", "Input/output error"}, {"detail", error.what()}};
    }
}

json notPermitted()
{
    return {{"ok", false}, {"code", 1}, {"error", "Operation not permitted"}, {"detail", "another user's domain"}};
}

int bootstrap(const SandboxPaths& sandbox, const std::vector<std::string>& args)
{
    // args[0] is the subcommand itself, so three entries mean the subcommand, a target and a
    // property list.
    auto target = args.size() == 3 ? parseTarget(args[1]) : std::nullopt;
    if (!target || !target->label.empty())
        return usage("bootstrap");
    if (target->uid != ::getuid())
        return failed("Bootstrap", notPermitted());
    json answer = ask(sandbox, {{"op", "bootstrap"}, {"plist", args[2]}});
    return answer.value("ok", false) ? 0 : failed("Bootstrap", answer);
}

int bootout(const SandboxPaths& sandbox, const std::vector<std::string>& args)
{
    auto target = args.size() == 2 || args.size() == 3 ? parseTarget(args[1]) : std::nullopt;
    // The label must be empty exactly when a property list is given. "gui/501 a.plist" and
    // "gui/501/com.x" pass, but "gui/501/com.x a.plist" and a bare "gui/501" get the usage text.
    if (!target || target->label.empty() != (args.size() == 3))
        return usage("bootout");
    if (target->uid != ::getuid())
        return failed("Boot-out", notPermitted());
    std::string label = target->label;
    // launchd looks services up by label alone, so the property list is read here to find it. The
    // file must therefore still be readable at unload time.
    if (args.size() == 3) {
        try {
            label = readServiceDefinition(args[2]).label;
        } catch (const SimError& error) {
            return failed("Boot-out", {{"code", 5}, {"error", "Input/output error"}, {"detail", error.what()}});
        }
    }
    json answer = ask(sandbox, {{"op", "bootout"}, {"label", label}});
    return answer.value("ok", false) ? 0 : failed("Boot-out", answer);
}

int print(const SandboxPaths& sandbox, const std::vector<std::string>& args)
{
    auto target = args.size() == 2 ? parseTarget(args[1]) : std::nullopt;
    if (!target || target->label.empty())
        return usage("print");
    // Another user's domain is answered like an unknown service, with exit code 113, not with the
    // "Operation not permitted" that bootstrap and bootout give.
    auto status = target->uid == ::getuid() ? readServiceStatus(sandbox, target->uid, target->label) : std::nullopt;
    if (!status) {
        std::fprintf(stderr, "Could not find service \"%s\" in domain for user gui: %u\n", target->label.c_str(), target->uid);
        return 113;
    }
    std::fputs(formatServicePrint(*status, target->uid).c_str(), stdout);
    return 0;
}

} // namespace

int launchctlMain(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "Usage: launchctl <subcommand> ... | help [subcommand]\n");
        return usageError;
    }
    // Errors that the subcommands don't turn into launchctl texts themselves end here with exit
    // code 1.
    try {
        SandboxPaths sandbox = SandboxPaths::ofCurrentProgram();
        if (args[0] == "bootstrap")
            return bootstrap(sandbox, args);
        if (args[0] == "bootout")
            return bootout(sandbox, args);
        if (args[0] == "print")
            return print(sandbox, args);
        std::fprintf(stderr, "Unrecognized subcommand: %s\n", args[0].c_str());
        return usageError;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launchctl: %s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
