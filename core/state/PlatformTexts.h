#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The words of the texts that name the platform: the Mac's by default, a Linux machine's from
// forLinux. Everything else every platform says alike.
struct PlatformTexts {
    std::string thisMachine = "this Mac";       // "Found 3 runners on this Mac"
    std::string theMachine = "the Mac";         // "so it no longer starts with the Mac"
    std::string shortcutModifier = "⌘";         // before the key in hints: "⌘⌫ removes"
    std::string ghInstallCommand = "brew install gh";
    // The labels offered to reinstate a runner GitHub never reported labels for; the runner's name follows.
    std::vector<std::string> defaultLabels = {"self-hosted", "macOS", "ARM64"};

    // `osRelease` is the text of /etc/os-release, `machine` the kernel's name of the architecture
    // (uname -m).
    static PlatformTexts forLinux(std::string_view osRelease, std::string_view machine);
    // gh's install command of the distribution: apt on Debian and Ubuntu and their kin, dnf on
    // Fedora's, pacman on Arch's, zypper on openSUSE's; Homebrew, which gh documents for any
    // Linux, otherwise.
    static std::string ghInstallCommandFor(std::string_view osRelease);
    // The architecture as the runner names it: X64, X86, ARM64, ARM; the machine's word upper-cased otherwise.
    static std::string runnerArchitecture(std::string_view machine);

    bool operator==(const PlatformTexts&) const = default;
};

} // namespace corvane
