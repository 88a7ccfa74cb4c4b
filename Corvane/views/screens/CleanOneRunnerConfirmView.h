#pragma once

#include "layout/CleanupSection.h"
#include "state/RunnerSnapshot.h"
#include "views/screens/CleanConfirmationScreen.h"

#include <functional>
#include <set>

namespace corvane {

namespace ui {
class TextView;
}

// Confirms cleaning one runner and lets the user pick the sections. The ticked sections are the
// screen's own state and start as checkouts, tool cache, actions and temp files.
class CleanOneRunnerConfirmView : public CleanConfirmationScreen {
    Q_OBJECT
public:
    using Sections = std::set<CleanupSection>;

    CleanOneRunnerConfirmView(RunnerSnapshot runner, bool isRunning, std::optional<std::string> progressText,
                              std::function<void()> onCancel, std::function<void(Sections)> onConfirm,
                              const PlatformTexts& texts = PlatformTexts(), QWidget* parent = nullptr);

    static Sections initialSections();

    const Sections& selectedSections() const { return selected_; }

private:
    QWidget* sectionsCard(const std::vector<CleanSectionLine>& sections);
    QWidget* sectionRow(const CleanSectionLine& line);
    static QWidget* workFolderNote(const std::string& text);
    static QWidget* whatHappensBox(const StepsText& steps);
    void toggle(CleanupSection section, bool on);
    void refresh() override;

    RunnerSnapshot runner_;
    Sections selected_ = initialSections();
};

} // namespace corvane
