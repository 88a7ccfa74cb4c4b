#pragma once

#include "layout/CleanupSection.h"
#include "state/RunnerSnapshot.h"
#include "views/screens/CleanConfirmationScreen.h"

#include <functional>
#include <set>

namespace corvane {

struct CleanupSectionText;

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
    // "Busy", "Stopped" or "Idle", then " · " and the repository or the folder's name.
    static QString subtitle(const RunnerSnapshot& runner);

    const Sections& selectedSections() const { return selected_; }

private:
    QWidget* sectionsCard();
    QWidget* sectionRow(const CleanupSectionText& text);
    // Why the work folder's sections hold nothing, when the configured work folder is none a clean
    // may empty; none otherwise.
    QWidget* workFolderNote() const;
    QWidget* whatHappensBox();
    void toggle(CleanupSection section, bool on);
    void refresh() override;

    RunnerSnapshot runner_;
    Sections selected_ = initialSections();
};

} // namespace corvane
