/*
 * Renders one service's recorded status as the text of `launchctl print`. formatServicePrint
 * writes the header, then hands the same stream to the helpers for the program, the environment
 * blocks and the counters, so the order of the calls is the order of the output. Values come from
 * the status record and the service definition inside it; the remaining lines are fixed text.
 * Nothing here reads files or changes the status passed in.
 */
#include "LaunchctlPrint.h"

#include <string.h>

#include <sstream>

namespace corvane::sim {

namespace {

// Entries come out sorted by key, because they are held in a std::map, so equal environments print
// identically.
void printBlock(std::ostringstream& out, const char* name, const std::map<std::string, std::string>& entries)
{
    out << "\t" << name << " = {\n";
    for (const auto& [key, value] : entries)
        out << "\t\t" << key << " => " << value << "\n";
    out << "\t}\n\n";
}

// Exactly one line describes the last exit. A recorded signal wins over a recorded exit code, and
// with neither the service counts as never having exited.
std::string lastExitLine(const ServiceStatus& status)
{
    if (status.lastSignal) {
        // sigdescr_np returns null for a number it doesn't know, hence the fallback word. Signal
        // 15 gives "last terminating signal = Terminated: 15".
        const char* name = ::sigdescr_np(*status.lastSignal);
        return "\tlast terminating signal = " + std::string(name != nullptr ? name : "Signal") + ": "
            + std::to_string(*status.lastSignal) + "\n";
    }
    if (status.lastExitCode)
        return "\tlast exit code = " + std::to_string(*status.lastExitCode) + "\n";
    return "\tlast exit code = (never exited)\n";
}

void printProgram(std::ostringstream& out, const ServiceStatus& status)
{
    const ServiceDefinition& definition = status.definition;
    // front() requires at least one program argument; an empty list must not get this far.
    out << "\tprogram = " << definition.programArguments.front() << "\n";
    out << "\targuments = {\n";
    for (const auto& argument : definition.programArguments)
        out << "\t\t" << argument << "\n";
    out << "\t}\n\n";
    if (definition.workingDirectory)
        out << "\tworking directory = " << definition.workingDirectory->string() << "\n\n";
    if (definition.standardOutPath)
        out << "\tstdout path = " << definition.standardOutPath->string() << "\n";
    if (definition.standardErrorPath)
        out << "\tstderr path = " << definition.standardErrorPath->string() << "\n";
}

void printCounters(std::ostringstream& out, const ServiceStatus& status, uid_t uid)
{
    out << "\tdomain = gui/" << uid << " [100005]\n";
    out << "\tasid = 100005\n";
    out << "\tminimum runtime = " << status.definition.throttleIntervalSeconds << "\n";
    out << "\texit timeout = 5\n";
    out << "\truns = " << status.runs << "\n";
    // The pid line appears only while the service runs, so a reader can't pick up the pid of a
    // process that has ended.
    if (status.running)
        out << "\tpid = " << status.pid << "\n";
    // The reason changes with the second start: runs 0 and 1 print "speculative", 2 and above
    // "inefficient".
    out << "\timmediate reason = " << (status.runs > 1 ? "inefficient" : "speculative") << "\n";
    out << "\tforks = 0\n";
    out << "\texecs = " << status.runs << "\n";
    out << "\tinitialized = 1\n";
    out << "\ttrampolined = 1\n";
    out << "\tstarted suspended = 0\n";
    out << "\tproxy started suspended = 0\n";
    out << lastExitLine(status) << "\n";
}

} // namespace

std::string formatServicePrint(const ServiceStatus& status, uid_t uid)
{
    const ServiceDefinition& definition = status.definition;
    std::ostringstream out;
    out << "gui/" << uid << "/" << definition.label << " = {\n";
    out << "\tactive count = " << (status.running ? 1 : 0) << "\n";
    out << "\tpath = " << status.plist.string() << "\n";
    out << "\ttype = LaunchAgent\n";
    out << "\tstate = " << (status.running ? "running" : "not running") << "\n\n";
    printProgram(out, status);
    out << "\n";
    printBlock(out, "default environment", {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}});
    // Works on a copy, because the added entry belongs to the output and not to the definition.
    // Assigning by key also replaces an XPC_SERVICE_NAME set in the property list, so the printed
    // value is always the label.
    auto environment = definition.environmentVariables;
    environment["XPC_SERVICE_NAME"] = definition.label;
    printBlock(out, "environment", environment);
    printCounters(out, status, uid);
    out << "\tspawn type = interactive (4)\n";
    out << "\tjetsam priority = 40\n";
    out << "\tjetsam memory limit (active) = (unlimited)\n";
    out << "\tjetsam memory limit (inactive) = (unlimited)\n";
    out << "\tjetsamproperties category = daemon\n";
    out << "\tsubmitted job. ignore execute allowed\n";
    out << "\tjetsam thread limit = 32\n";
    out << "\tcpumon = default\n\n";
    // With keepAlive set the line reads "keepalive | runatload | inferred program"; without it, it
    // starts at "runatload".
    out << "\tproperties = " << (definition.keepAlive ? "keepalive | " : "") << "runatload | inferred program\n";
    out << "}\n";
    return out.str();
}

} // namespace corvane::sim
