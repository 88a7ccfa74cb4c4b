#pragma once

#include "state/PlatformTexts.h"
#include "views/screens/ConfirmationScreen.h"

#include <cstdint>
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
    // The bytes as the clean screens show them ("1.2 GB").
    static QString sizeText(std::int64_t bytes);
    // Appends the summary card.
    void addSummaryCard();
    // Appends the progress row, the buttons and the keyboard hint.
    void addCleanControls(std::function<void()> onCancel, std::function<void()> onClean, const PlatformTexts& texts);
    // Shows what the clean frees; Clean reads "Clean " and the total, or "Cleaning" while a clean
    // runs, and is enabled only when something is chosen and no clean runs.
    void showTotals(std::int64_t freedBytes, const QString& summary, bool somethingChosen);

private:
    QString idPrefix_;
    ui::TextView* total_ = nullptr;
    ui::TextView* summary_ = nullptr;
    ConfirmParts::ProgressRow* progress_ = nullptr;
};

} // namespace corvane
