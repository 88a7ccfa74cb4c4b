#pragma once

#include "state/RunnerSnapshot.h"
#include "views/screens/ConfirmationScreen.h"

#include <functional>
#include <string>

class QLineEdit;

namespace corvane {

// Confirms registering a dropped runner again with the same name, labels and work folder. The
// labels field edits the coordinator's labels text directly; Command+Return confirms.
class ReinstateConfirmView : public ConfirmationScreen {
    Q_OBJECT
public:
    ReinstateConfirmView(RunnerSnapshot runner, const std::string& labelsText, bool isRunning,
                         std::function<void(std::string)> onLabelsTextEdited, std::function<void()> onCancel,
                         std::function<void()> onConfirm, QWidget* parent = nullptr);

    QLineEdit* labelsField() const { return labels_; }
    // The coordinator's text changed; the field follows unless it already shows it.
    void setLabelsText(const std::string& text);

private:
    QWidget* detailsCard(const std::string& labelsText, std::function<void(std::string)> onLabelsTextEdited);
    QWidget* detailRow(const QString& label, QWidget* value, int extraPadding, int valueInset = 0) const;
    QWidget* whatHappensCard() const;
    void refresh() override;

    RunnerSnapshot runner_;
    QLineEdit* labels_ = nullptr;
};

} // namespace corvane
