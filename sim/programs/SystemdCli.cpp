// corvane-sim systemd ...: the private systemd's keeper and entry (used by PrivateSystemd) and the
// by-hand commands around them.

#include <cstdio>
#include <string>
#include <vector>

namespace corvane::sim {

int systemdKeepMain(const std::vector<std::string>& args);
int systemdEnterMain(const std::vector<std::string>& args);

int systemdCliMain(const std::vector<std::string>& args)
{
    std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    if (!args.empty() && args[0] == "keep")
        return systemdKeepMain(rest);
    if (!args.empty() && args[0] == "enter")
        return systemdEnterMain(rest);
    std::fprintf(stderr, "usage: corvane-sim systemd keep|enter ...\n");
    return 64;
}

} // namespace corvane::sim
