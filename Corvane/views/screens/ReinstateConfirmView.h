#pragma once

#include "state/RunnerSnapshot.h"
#include "state/PlatformTexts.h"
#include "views/screens/ConfirmationScreen.h"

#include <functional>
#include <string>

class QLineEdit;

namespace corvane {

struct ReinstateText;

// Confirms registering a dropped runner again with the same name, labels and work folder. The
// labels field edits the coordinator's labels text directly; Command+Return confirms.
class ReinstateConfirmView : public ConfirmationScreen {
    Q_OBJECT
public:
    ReinstateConfirmView(RunnerSnapshot runner, const std::string& labelsText, bool isRunning,
                         std::function<void(std::string)> onLabelsTextEdited, std::function<void()> onCancel,
                         std::function<void()> onConfirm, const PlatformTexts& texts = PlatformTexts(),
                         QWidget* parent = nullptr);

    QLineEdit* labelsField() const { return labels_; }
    // The coordinator's text changed; the field follows unless it already shows it.
    void setLabelsText(const std::string& text);

private:
    QWidget* detailsCard(const ReinstateText& text, std::function<void(std::string)> onLabelsTextEdited);
    QWidget* detailRow(const std::string& label, QWidget* value, int extraPadding, int valueInset = 0) const;
    void refresh() override;

    RunnerSnapshot runner_;
    QLineEdit* labels_ = nullptr;
};

} // namespace corvane
