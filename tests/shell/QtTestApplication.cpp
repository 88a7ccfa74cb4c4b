/*
 * Gives the gtest program its QCoreApplication and a bounded wait that runs the event loop. The
 * namespace-scope constant registers the environment before main, so gtest builds the application
 * ahead of the first test and destroys it after the last.
 */
#include "QtTestApplication.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

namespace {

// One QCoreApplication for the whole test program, so timers and queued calls can run.
class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    // QCoreApplication refers to argc and argv for its whole life, so both are members and are
    // declared before it.
    int argc_ = 1;
    char name_[16] = "ShellTests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

} // namespace corvane::test
