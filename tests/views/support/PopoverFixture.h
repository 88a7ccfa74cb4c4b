#pragma once

#include "ViewTestMachine.h"
#include "ViewTestSupport.h"
#include "views/PopoverRootView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvane::testing {

// The stored welcome flag, in memory.
class FakeWelcomeSettings : public WelcomeSettings {
public:
    bool completed = true;
    int writes = 0;
    bool hasCompletedWelcome() const override { return completed; }
    void setHasCompletedWelcome(bool value) override
    {
        completed = value;
        ++writes;
    }
};

// What the shell's actions were asked to do.
struct RecordedShell {
    int addFolder = 0;
    int quit = 0;
    int terminal = 0;
    std::vector<bool> openAtLogin;

    PopoverActions actions()
    {
        return {[this] { ++addFolder; }, [this] { ++quit; }, [this] { ++terminal; },
                [this](bool on) { openAtLogin.push_back(on); }};
    }
};

// A popover root over a machine; `open` builds it once the machine is set up.
class PopoverFixture : public ::testing::Test {
protected:
    void open(bool isUITest = false)
    {
        root = std::make_unique<PopoverRootView>(machine.viewModel(), settings, shell.actions(), isUITest);
        root->show();
        settle();
    }
    PopoverViewModel& vm() { return machine.viewModel(); }
    std::string text(const QString& name) const { return textOf(*root, name); }
    template <class Widget = QWidget> Widget* find(const QString& name) const { return child<Widget>(*root, name); }
    bool has(const QString& name) const { return hasChild(*root, name); }
    void click(const QString& name);
    // Runs the event loop until the coordinator's action is over (bounded).
    void finishAction();

    void TearDown() override
    {
        root.reset();
        settle();
    }

    ViewTestMachine machine;
    FakeWelcomeSettings settings;
    RecordedShell shell;
    std::unique_ptr<PopoverRootView> root;
};

} // namespace corvane::testing
