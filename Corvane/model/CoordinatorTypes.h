#pragma once

#include "common/Date.h"
#include "github/GitHubError.h"
#include "state/RunnerSnapshot.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::coordinator {

// The coordinator's nested types, kept here so PopoverViewModel.h stays readable; the coordinator
// names them PopoverViewModel::Screen, ::ServiceAction, ::GitHubCheckStatus and ::ResultBanner.

enum class ServiceAction { start, stop, restart };

// "Start", "Stop", "Restart"; messages use it in lower case.
std::string actionWord(ServiceAction action);

// The message every user action ends with.
struct ResultBanner {
    ResultBanner() = default;
    ResultBanner(std::string message_, bool isError_) : message(std::move(message_)), isError(isError_) {}
    ResultBanner(std::string message_, bool isError_, std::string command_)
        : message(std::move(message_)), isError(isError_), command(std::move(command_)) {}

    std::string message;
    bool isError = false;
    // A command for the user to copy into a terminal and run by hand (one that needs an
    // administrator, say); empty for most messages.
    std::string command;
    bool operator==(const ResultBanner&) const = default;
};

// Which screen the popover shows. A confirmation screen carries the snapshot it was opened with,
// so it keeps showing that runner however the published list changes meanwhile.
struct Screen {
    struct CleanOneRunnerConfirm { RunnerSnapshot runner; bool operator==(const CleanOneRunnerConfirm&) const = default; };
    struct ReinstateConfirm { RunnerSnapshot runner; bool operator==(const ReinstateConfirm&) const = default; };
    struct RemoveConfirm { RunnerSnapshot runner; bool operator==(const RemoveConfirm&) const = default; };
    struct ServiceActionConfirm {
        RunnerSnapshot runner;
        ServiceAction action = ServiceAction::start;
        bool operator==(const ServiceActionConfirm&) const = default;
    };
    struct Popover { bool operator==(const Popover&) const = default; };
    struct AllRunners { bool operator==(const AllRunners&) const = default; };
    struct CleanInactiveConfirm { bool operator==(const CleanInactiveConfirm&) const = default; };
    struct QuitConfirm { bool operator==(const QuitConfirm&) const = default; };

    std::variant<CleanOneRunnerConfirm, ReinstateConfirm, RemoveConfirm, ServiceActionConfirm, Popover, AllRunners,
                 CleanInactiveConfirm, QuitConfirm>
        value = Popover{};

    static Screen cleanOneRunnerConfirm(RunnerSnapshot runner);
    static Screen reinstateConfirm(RunnerSnapshot runner);
    static Screen removeConfirm(RunnerSnapshot runner);
    static Screen serviceActionConfirm(RunnerSnapshot runner, ServiceAction action);
    static Screen popover();
    static Screen allRunners();
    static Screen cleanInactiveConfirm();
    static Screen quitConfirm();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    // The snapshot a confirmation screen was opened with; none for the other screens.
    const RunnerSnapshot* runner() const;

    bool operator==(const Screen&) const = default;
};

// The outcome of the last GitHub pass.
struct GitHubCheckStatus {
    struct Ok { Date checkedAt; bool operator==(const Ok&) const = default; };
    struct Unknown { GitHubError error; bool operator==(const Unknown&) const = default; };
    struct NotChecked { bool operator==(const NotChecked&) const = default; };

    std::variant<Ok, Unknown, NotChecked> value = NotChecked{};

    static GitHubCheckStatus ok(Date checkedAt);
    static GitHubCheckStatus unknown(GitHubError error);
    static GitHubCheckStatus notChecked();

    bool isOk() const { return std::holds_alternative<Ok>(value); }
    // The error of an `unknown` status; none otherwise.
    const GitHubError* error() const;

    bool operator==(const GitHubCheckStatus&) const = default;
};

// The four texts the popover shows for a GitHub status.
namespace GitHubStatusTexts {
// `ghInstallCommand` is the platform's ("brew install gh" on the Mac).
std::string footerText(const GitHubCheckStatus& status);
std::optional<std::string> bannerTitle(const GitHubCheckStatus& status);
std::optional<std::string> bannerActionTitle(const GitHubCheckStatus& status, const std::string& ghInstallCommand);
std::optional<std::string> setupCommand(const GitHubCheckStatus& status, const std::string& ghInstallCommand);
} // namespace GitHubStatusTexts

} // namespace corvane::coordinator
