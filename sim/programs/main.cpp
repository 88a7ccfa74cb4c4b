// One program, many names: the simulated machine links it into place as launchctl, launchd, gh,
// Runner.Listener, Runner.Worker and node (a job step's, or the runner's service host), and it
// acts as the one it is started as.

#include <cstring>
#include <string>
#include <string_view>

namespace corvane::sim {
int launchctlMain(int argc, char** argv);
int launchdMain(int argc, char** argv);
int ghMain(int argc, char** argv);
int listenerMain(int argc, char** argv);
int workerMain(int argc, char** argv);
int stepMain(int argc, char** argv);
int serviceHostMain(int argc, char** argv);
int simCliMain(int argc, char** argv);
} // namespace corvane::sim

int main(int argc, char** argv)
{
    using namespace corvane::sim;
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    std::string name = slash != nullptr ? slash + 1 : (argc > 0 ? argv[0] : "");
    if (name == "launchctl")
        return launchctlMain(argc, argv);
    if (name == "launchd")
        return launchdMain(argc, argv);
    if (name == "gh")
        return ghMain(argc, argv);
    if (name == "Runner.Listener")
        return listenerMain(argc, argv);
    if (name == "Runner.Worker")
        return workerMain(argc, argv);
    if (name == "node" && argc > 1 && std::string_view(argv[1]).ends_with("RunnerService.js"))
        return serviceHostMain(argc, argv);
    if (name == "node")
        return stepMain(argc, argv);
    return simCliMain(argc, argv);
}
