// systemd's answer to the status query, mapped onto the service-status record.
#include "commands/SystemdUnitStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

const std::string busy = "actions.runner.octo-org-build-tools.sd-busy.service";
// Used both for a unit systemd does not know and, in some made-up blocks, for a loaded second
// unit.
const std::string gone = "actions.runner.octo-org-web-app.sd-gone.service";

// Recorded from systemd 252 (Debian 12) booted privately over the simulated systemd machine:
// `systemctl show -p <queriedProperties> -- UNIT…` for a running unit, one whose program could
// not be executed (203/EXEC), one installed but never started, and one that does not exist.
const std::string idle = "actions.runner.octo-org-web-app.sd-idle.service";
const std::string failing = "actions.runner.acme-ios-app.sd-failing.service";
const std::string stopped = "actions.runner.octo-org-web-app.sd-stopped.service";
// An empty line separates the blocks, and Id stands in the middle of each one, so a block can only
// be assigned to its unit once it has been read as a whole. The unit that does not exist still
// gets a block, with LoadState=not-found.
const std::string recorded = R"(MainPID=23
Result=success
NRestarts=0
ExecMainCode=0
ExecMainStatus=0
WorkingDirectory=/tmp/sdrec/home/actions-runners/sd-idle
User=root
Id=actions.runner.octo-org-web-app.sd-idle.service
Names=actions.runner.octo-org-web-app.sd-idle.service
LoadState=loaded
ActiveState=active
SubState=running
FragmentPath=/etc/systemd/system/actions.runner.octo-org-web-app.sd-idle.service

MainPID=0
Result=exit-code
NRestarts=0
ExecMainCode=1
ExecMainStatus=203
WorkingDirectory=/tmp/sdrec/home/actions-runners/sd-failing
User=root
Id=actions.runner.acme-ios-app.sd-failing.service
Names=actions.runner.acme-ios-app.sd-failing.service
LoadState=loaded
ActiveState=failed
SubState=failed
FragmentPath=/etc/systemd/system/actions.runner.acme-ios-app.sd-failing.service

MainPID=0
Result=success
NRestarts=0
ExecMainCode=0
ExecMainStatus=0
WorkingDirectory=/tmp/sdrec/home/actions-runners/sd-stopped
User=root
Id=actions.runner.octo-org-web-app.sd-stopped.service
Names=actions.runner.octo-org-web-app.sd-stopped.service
LoadState=loaded
ActiveState=inactive
SubState=dead
FragmentPath=/etc/systemd/system/actions.runner.octo-org-web-app.sd-stopped.service

MainPID=0
Result=success
NRestarts=0
ExecMainCode=0
ExecMainStatus=0
WorkingDirectory=
User=
Id=actions.runner.octo-org-web-app.sd-gone.service
Names=actions.runner.octo-org-web-app.sd-gone.service
LoadState=not-found
ActiveState=inactive
SubState=dead
FragmentPath=
)";

// One unit's block as systemctl prints it for the queried properties (in systemd's order).
std::string block(const std::string& unit, const std::string& load, const std::string& sub, int pid, int restarts,
                  int code, int status)
{
    // ActiveState is derived from the sub state to keep the rows short: "running" gives "active",
    // "failed" stays "failed", and the rest, such as "dead" and "auto-restart", gives "inactive".
    const std::string active = sub == "running" ? "active" : sub == "failed" ? "failed" : "inactive";
    // The text ends with a single line feed, so rows that join two blocks add another one to form
    // the separating empty line.
    return "Id=" + unit + "\nNames=" + unit + "\nLoadState=" + load + "\nActiveState=" + active + "\nSubState=" + sub
        + "\nFragmentPath=/etc/systemd/system/" + unit + "\nMainPID=" + std::to_string(pid) + "\nNRestarts="
        + std::to_string(restarts) + "\nExecMainCode=" + std::to_string(code) + "\nExecMainStatus="
        + std::to_string(status) + "\nResult=success\nUser=ada\nWorkingDirectory=/home/ada/actions-runners/x\n";
}

struct Row {
    // Becomes part of the googletest name, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    std::string output;
    // The units that were asked for, which may differ from those the output describes.
    std::vector<std::string> units;
    // A unit without a status has no key here. The map is unordered, so the comparison ignores the
    // order of the blocks.
    std::unordered_map<std::string, LaunchdStatus> expected;
};

class SystemdUnitStatusParse : public ::testing::TestWithParam<Row> {};

TEST_P(SystemdUnitStatusParse, MapsEachLoadedUnit)
{
    // parse gets the requested units along with the text, since only that list can reveal that a
    // block is missing or belongs to another unit.
    EXPECT_EQ(SystemdUnitStatus::parse(GetParam().output, GetParam().units), GetParam().expected);
}

// An empty lastExit means that no exit is known, which differs from 0, a clean exit. Death by
// signal is written as the negative signal number.
LaunchdStatus status(const char* state, std::optional<std::int32_t> pid, std::optional<std::int32_t> lastExit,
                     std::int64_t runs)
{
    return LaunchdStatus{state, pid, lastExit, runs};
}

// Runs are the restarts plus the first start: NRestarts=4 gives 5, but a unit with no process and
// ExecMainCode=0 has never run and gives 0. ExecMainCode=1 means the program exited, so the status
// is taken as it is (203); code 2 means a signal killed it, so status 9 becomes -9. If a requested
// unit has no block, the whole result is empty, even for units that were answered. A garbled
// number drops only its own unit, although a valid MainPID follows later in that block.
INSTANTIATE_TEST_SUITE_P(
    Answers, SystemdUnitStatusParse,
    ::testing::Values(
        Row{"recordedFromSystemd", recorded, {idle, failing, stopped, gone},
            {{idle, status("running", 23, std::nullopt, 1)},
             {failing, status("not running", std::nullopt, 203, 1)},
             {stopped, status("not running", std::nullopt, std::nullopt, 0)}}},
        Row{"runningNeverExited", block(busy, "loaded", "running", 4242, 0, 0, 0), {busy},
            {{busy, status("running", 4242, std::nullopt, 1)}}},
        Row{"stoppedAfterACleanExit", block(busy, "loaded", "dead", 0, 0, 1, 0), {busy},
            {{busy, status("not running", std::nullopt, 0, 1)}}},
        Row{"neverStarted", block(busy, "loaded", "dead", 0, 0, 0, 0), {busy},
            {{busy, status("not running", std::nullopt, std::nullopt, 0)}}},
        // Restart=always restarting a program that exits 1: a crash loop.
        Row{"restartingAfterFailures", block(busy, "loaded", "auto-restart", 0, 4, 1, 1), {busy},
            {{busy, status("not running", std::nullopt, 1, 5)}}},
        Row{"killedBySignal", block(busy, "loaded", "failed", 0, 2, 2, 9), {busy},
            {{busy, status("not running", std::nullopt, -9, 3)}}},
        Row{"twoUnitsInTheOrderAsked",
            block(busy, "loaded", "running", 7, 0, 0, 0) + "\n" + block(gone, "loaded", "dead", 0, 0, 1, 143),
            {busy, gone},
            {{busy, status("running", 7, std::nullopt, 1)}, {gone, status("not running", std::nullopt, 143, 1)}}},
        Row{"notFoundHasNoEntry",
            "Id=" + gone + "\nNames=" + gone + "\nLoadState=not-found\nActiveState=inactive\nSubState=dead\n"
                "FragmentPath=\nMainPID=0\nNRestarts=0\nExecMainCode=0\nExecMainStatus=0\nResult=success\nUser=\n"
                "WorkingDirectory=\n",
            {gone}, {}},
        Row{"aBlockForAnotherUnitIsNotTaken", block(gone, "loaded", "running", 7, 0, 0, 0), {busy}, {}},
        Row{"aMissingBlockKeepsEveryStatus", block(busy, "loaded", "running", 7, 0, 0, 0), {busy, gone}, {}},
        Row{"aGarbledNumberSkipsThatUnit",
            block(busy, "loaded", "running", 7, 0, 0, 0) + "\n" + block(gone, "loaded", "dead", 0, 0, 1, 0).replace(0, 0, "MainPID=12abc\n"),
            {busy, gone}, {{busy, status("running", 7, std::nullopt, 1)}}},
        Row{"textThatIsNotKeyValueGivesNothing", "Failed to connect to bus: No such file or directory\n", {busy}, {}},
        Row{"emptyAnswerGivesNothing", "", {busy}, {}}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

} // namespace
} // namespace corvane
