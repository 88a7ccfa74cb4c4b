// corvane-fault-tool: a program the application is pointed at instead of gh or launchctl, which
// misbehaves as the test's plan says. A copy of it lies wherever a test puts it; the plan is the
// JSON file beside it, named after it with ".fault" added, read afresh at every run, so a test can
// change the fault while the application runs. Without a plan, or for a call the plan does not
// match, it hands the call to the real program (`forward`) unchanged.
//
// Plan keys: forward (the real program), matchSuffix (fault only a call with an argument ending
// so; empty: every call), exitCode, stdout, stdoutHex (raw bytes, for text that is not UTF-8),
// stderr, floodStdoutBytes / floodStderrBytes ('x' after the text), padJSONBytes (the real answer
// with a member of that many bytes put first in its top-level object), hangSeconds (a wait before
// answering), ignoreTerminate (SIGTERM ignored). A matched call without exitCode or padJSONBytes
// is still handed on, after the wait.
#include "JsonFile.h"
#include "Spawn.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void writeAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

void flood(int fd, std::size_t bytes)
{
    const std::string block(1 << 16, 'x');
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t chunk = std::min(left, block.size());
        writeAll(fd, block.substr(0, chunk));
        left -= chunk;
    }
}

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool matches(const json& plan, int argc, char** argv)
{
    const std::string suffix = plan.value("matchSuffix", "");
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).ends_with(suffix))
            return true;
    return suffix.empty();
}

[[noreturn]] void forward(const json& plan, char** argv)
{
    const std::string program = plan.at("forward").get<std::string>();
    argv[0] = const_cast<char*>(program.c_str());
    ::execv(program.c_str(), argv);
    std::perror("corvane-fault-tool: exec");
    std::_Exit(127);
}

// The real program's answer with the padding member first; its exit code.
int padded(const json& plan, int argc, char** argv, const fs::path& self)
{
    corvane::sim::SpawnSpec spec;
    spec.argv.push_back(plan.at("forward").get<std::string>());
    spec.argv.insert(spec.argv.end(), argv + 1, argv + argc);
    spec.environment = corvane::sim::currentEnvironment();
    spec.stdoutPath = self.string() + ".answer-" + std::to_string(::getpid());
    int status = 0;
    ::waitpid(corvane::sim::spawnProcess(spec), &status, 0);
    std::string answer = corvane::sim::readTextFile(spec.stdoutPath);
    fs::remove(spec.stdoutPath);
    if (answer.starts_with("{")) {
        writeAll(STDOUT_FILENO, "{\"padding\":\"");
        flood(STDOUT_FILENO, plan.at("padJSONBytes").get<std::size_t>());
        writeAll(STDOUT_FILENO, "\"," + answer.substr(1)); // gh's answers are objects with members
    } else {
        writeAll(STDOUT_FILENO, answer);
    }
    return corvane::sim::shellStatus(status);
}

int misbehave(const json& plan)
{
    writeAll(STDOUT_FILENO, plan.value("stdout", ""));
    writeAll(STDOUT_FILENO, fromHex(plan.value("stdoutHex", "")));
    flood(STDOUT_FILENO, plan.value("floodStdoutBytes", std::size_t{0}));
    writeAll(STDERR_FILENO, plan.value("stderr", ""));
    flood(STDERR_FILENO, plan.value("floodStderrBytes", std::size_t{0}));
    return plan.value("exitCode", 0);
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path planFile = self.string() + ".fault";
    const json plan = fs::exists(planFile) ? corvane::sim::readJsonFile(planFile) : json::object();
    if (!plan.contains("forward"))
        return 127;
    if (!matches(plan, argc, argv))
        forward(plan, argv);
    if (plan.value("ignoreTerminate", false))
        ::signal(SIGTERM, SIG_IGN);
    for (unsigned left = plan.value("hangSeconds", 0U); left > 0;)
        left = ::sleep(left);
    if (plan.contains("padJSONBytes"))
        return padded(plan, argc, argv, self);
    if (!plan.contains("exitCode"))
        forward(plan, argv);
    return misbehave(plan);
}
