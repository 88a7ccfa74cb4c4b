/*
 * Checks the words and commands that differ between macOS and Linux. Linux texts are derived from
 * two inputs, the content of os-release and the machine name, both passed in as strings, so the
 * cases do not depend on the computer running them. The first two tests cover the two derivations
 * alone, and the last one covers the combined result next to the default object, which describes a
 * Mac.
 */
#include "state/PlatformTexts.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The command follows the ID and ID_LIKE keys, with or without quotes and with several words in
// the list.
TEST(PlatformTexts, GhIsInstalledWithTheDistributionsOwnTool)
{
    struct Case {
        const char* name;
        const char* osRelease;
        const char* command;
    };
    // An unknown distribution and an empty text both fall back to Homebrew. The last row has
    // debian only in PRETTY_NAME, so searching the whole text for the word would wrongly choose
    // apt.
    const Case cases[] = {
        {"debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=\"12\"\n", "sudo apt install gh"},
        {"ubuntu", "NAME=\"Ubuntu\"\nID=ubuntu\nID_LIKE=debian\n", "sudo apt install gh"},
        {"mintLikeUbuntu", "ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n", "sudo apt install gh"},
        {"fedora", "ID=fedora\n", "sudo dnf install gh"},
        {"rockyLikeRhel", "ID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n", "sudo dnf install gh"},
        {"arch", "ID=arch\n", "sudo pacman -S github-cli"},
        {"opensuse", "ID=\"opensuse-tumbleweed\"\nID_LIKE=\"opensuse suse\"\n", "sudo zypper install gh"},
        {"unknownFallsBackToHomebrew", "ID=gentoo\n", "brew install gh"},
        {"noFile", "", "brew install gh"},
        {"debianOnlyInAnotherKey", "PRETTY_NAME=debian\nID=nixos\n", "brew install gh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlatformTexts::ghInstallCommandFor(c.osRelease), c.command);
    }
}

// The labels differ from what the system reports: aarch64 becomes ARM64 and i686 becomes X86.
TEST(PlatformTexts, ArchitecturesAreNamedAsTheRunnerNamesThem)
{
    struct Case {
        const char* machine;
        const char* label;
    };
    const Case cases[] = {{"x86_64", "X64"}, {"aarch64", "ARM64"}, {"armv7l", "ARM"}, {"i686", "X86"}, {"riscv64", "RISCV64"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(PlatformTexts::runnerArchitecture(c.machine), c.label);
    }
}

TEST(PlatformTexts, LinuxNamesTheComputerAndKeepsTheMacsOtherwise)
{
    // The same two derivations feed this object: debian selects apt, and aarch64 ends up as the
    // third default label.
    const PlatformTexts onLinux = PlatformTexts::forLinux("ID=debian\n", "aarch64");
    EXPECT_EQ(onLinux.thisMachine, "this computer");
    EXPECT_EQ(onLinux.theMachine, "the computer");
    EXPECT_EQ(onLinux.shortcutModifier, "Ctrl+");
    EXPECT_EQ(onLinux.ghInstallCommand, "sudo apt install gh");
    EXPECT_EQ(onLinux.defaultLabels, (std::vector<std::string>{"self-hosted", "Linux", "ARM64"}));

    // Default construction gives the Mac texts, so code that passes no platform gets these.
    const PlatformTexts mac;
    EXPECT_EQ(mac.thisMachine, "this Mac");
    EXPECT_EQ(mac.shortcutModifier, "⌘");
    EXPECT_EQ(mac.ghInstallCommand, "brew install gh");
    EXPECT_EQ(mac.defaultLabels, (std::vector<std::string>{"self-hosted", "macOS", "ARM64"}));
}

} // namespace
} // namespace corvane
