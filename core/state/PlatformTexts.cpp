/*
 * Chooses the Linux wording from the text of os-release and the kernel's machine name, both passed
 * in, so nothing is read from the system here. forLinux replaces each of the Mac defaults, taking
 * the install command and the architecture label from the two lookups below it.
 */
#include "state/PlatformTexts.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace corvane {
namespace {

// The words of ID and ID_LIKE, unquoted.
std::vector<std::string> distributionIDs(std::string_view osRelease)
{
    std::vector<std::string> ids;
    std::istringstream lines{std::string(osRelease)};
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        // The whole key is compared, so VERSION_ID is passed over.
        if (key != "ID" && key != "ID_LIKE")
            continue;
        std::string value = line.substr(equals + 1);
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        value.erase(std::remove(value.begin(), value.end(), '\''), value.end());
        // ID_LIKE may name several families: "rhel fedora" becomes two ids.
        std::istringstream words(value);
        for (std::string word; words >> word;)
            ids.push_back(word);
    }
    return ids;
}

} // namespace

PlatformTexts PlatformTexts::forLinux(std::string_view osRelease, std::string_view machine)
{
    PlatformTexts texts;
    texts.thisMachine = "this computer";
    texts.theMachine = "the computer";
    texts.shortcutModifier = "Ctrl+";
    texts.ghInstallCommand = ghInstallCommandFor(osRelease);
    texts.defaultLabels = {"self-hosted", "Linux", runnerArchitecture(machine)};
    return texts;
}

std::string PlatformTexts::ghInstallCommandFor(std::string_view osRelease)
{
    const std::vector<std::string> ids = distributionIDs(osRelease);
    // One id equal to one of the names is enough, so a derivative that lists debian only in
    // ID_LIKE still gets apt.
    auto is = [&](std::initializer_list<const char*> names) {
        return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
            return std::any_of(names.begin(), names.end(), [&](const char* name) { return id == name; });
        });
    };
    // The first family that matches decides, whatever the order of the ids in the file.
    if (is({"debian", "ubuntu"}))
        return "sudo apt install gh";
    if (is({"fedora", "rhel", "centos"}))
        return "sudo dnf install gh";
    if (is({"arch"}))
        return "sudo pacman -S github-cli";
    if (is({"suse", "opensuse"}))
        return "sudo zypper install gh";
    return "brew install gh";
}

std::string PlatformTexts::runnerArchitecture(std::string_view machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return "X64";
    // Has to come before the prefix test, which arm64 would also meet and be labelled ARM. A name
    // such as armv7l falls through to it.
    if (machine == "aarch64" || machine == "arm64")
        return "ARM64";
    if (machine.starts_with("arm"))
        return "ARM";
    if (machine == "i386" || machine == "i686")
        return "X86";
    std::string word(machine);
    // toupper is undefined for negative values, hence the unsigned char. An unlisted riscv64
    // becomes RISCV64.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return word;
}

} // namespace corvane
