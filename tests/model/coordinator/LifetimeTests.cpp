/*
 * Proves that a coordinator operation may outlive its coordinator. Each table row starts one
 * coroutine on a view model; the test then destroys that view model and runs the pending task to
 * its end. The harness stays alive throughout, so its scripted collaborators can still answer the
 * resumed coroutine.
 */
#include "CoordinatorHarness.h"
#include "TableCases.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;

// Each operation is started, the coordinator destroyed while it waits, and the operation then
// left to finish: it must end without touching the destroyed coordinator (the sanitizer build
// reports any use after free).
struct LifetimeRow {
    const char* name;
    std::function<QCoro::Task<>(PopoverViewModel&, const RunnerSnapshot&)> start;
};
CORVANE_TABLE_CASE_PRINTS(LifetimeRow, row.name)

class LifetimeTest : public ::testing::TestWithParam<LifetimeRow> {};

TEST_P(LifetimeTest, AnOperationOutlivingTheCoordinatorEndsWithoutTouchingIt)
{
    CoordinatorHarness h;
    const RunnerSpec runner{"idle-1", 5};
    h.addRunner(runner);
    h.files->addFile(CoordinatorHarness::rootOf(runner.name) + "/_work/app/a", 1000);
    // An empty answer marks the runner as dropped by GitHub, which the reinstate row needs to get
    // past its confirmation check.
    h.listOnGitHub(runner.repo, {});
    h.fullRefresh();
    // A copy, so the runner handed to the operation stays valid once the view model is gone.
    const RunnerSnapshot snapshot = h.snapshot(runner.name);
    // A full refresh within fifteen seconds of the last one does nothing, so without this step the
    // fullRefresh row would end at once.
    h.advance(60);

    QCoro::Task<> operation = GetParam().start(h.viewModel(), snapshot);
    h.destroyViewModel();
    h.run(std::move(operation));

    // No value is compared, because the view model that held the results is gone; reaching this
    // line is the result.
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(
    All, LifetimeTest,
    ::testing::Values(
        LifetimeRow{"fullRefresh", [](PopoverViewModel& vm, const RunnerSnapshot&) { return vm.fullRefresh(); }},
        LifetimeRow{"lightRefresh", [](PopoverViewModel& vm, const RunnerSnapshot&) { return vm.lightRefresh(); }},
        LifetimeRow{"recheckGitHub", [](PopoverViewModel& vm, const RunnerSnapshot&) { return vm.recheckGitHub(); }},
        LifetimeRow{"serviceAction",
                    [](PopoverViewModel& vm, const RunnerSnapshot& runner) {
                        return vm.performServiceAction(runner, PopoverViewModel::ServiceAction::restart);
                    }},
        LifetimeRow{"clean",
                    [](PopoverViewModel& vm, const RunnerSnapshot& runner) {
                        return vm.clean({runner}, {CleanupSection::checkouts});
                    }},
        LifetimeRow{"remove", [](PopoverViewModel& vm, const RunnerSnapshot& runner) { return vm.remove(runner); }},
        LifetimeRow{"reinstate",
                    [](PopoverViewModel& vm, const RunnerSnapshot& runner) { return vm.reinstate(runner); }}),
    [](const ::testing::TestParamInfo<LifetimeRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace corvane
