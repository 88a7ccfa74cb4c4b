#pragma once

#include "state/ConfirmationTexts.h"
#include "state/PlatformTexts.h"
#include "views/screens/ConfirmationScreen.h"

#include <functional>

namespace corvane {

// What the two clean screens share: the summary of what the clean frees ("Frees", the total and
// a summary line), the progress row, Cancel and a red Clean that Command + Delete presses, and the
// keyboard hint. Elements are named after the screen's prefix ("cleanOne.total", ".confirm", ...).
class CleanConfirmationScreen : public ConfirmationScreen {
    Q_OBJECT
public:
    CleanConfirmationScreen(const QString& idPrefix, bool isRunning, std::optional<std::string> progressText,
                            QWidget* parent = nullptr);

protected:
    // Appends the summary card, its figures as `totals` has them.
    void addSummaryCard(const CleanTotalsText& totals);
    // Appends the progress row, the buttons and the keyboard hint.
    void addCleanControls(std::function<void()> onCancel, std::function<void()> onClean, const PlatformTexts& texts);
    // Shows what the clean frees; Clean reads its confirming label, or its working one while a
    // clean runs, and is enabled only when something is chosen and no clean runs.
    void showTotals(const CleanTotalsText& totals, bool somethingChosen);

private:
    QString idPrefix_;
    ui::TextView* total_ = nullptr;
    ui::TextView* summary_ = nullptr;
    ConfirmationWidgets::ProgressRow* progress_ = nullptr;
};

} // namespace corvane
