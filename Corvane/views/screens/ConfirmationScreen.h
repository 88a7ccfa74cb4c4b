#pragma once

#include "views/widgets/ViewStyle.h"

#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QBoxLayout;
class QVBoxLayout;

namespace corvane {

struct StepsText;

namespace ui {
class Button;
class Card;
class TextView;
} // namespace ui

// What every confirmation screen shares: a vertical stack 12 points apart, Cancel and Confirm in one
// row, Escape for Cancel and at most one confirming shortcut that presses Confirm only while it is
// enabled. The popover root tells the screen when an action runs and what progress to show.
class ConfirmationScreen : public QWidget {
    Q_OBJECT
public:
    ConfirmationScreen(bool isRunning, std::optional<std::string> progressText, QWidget* parent = nullptr);

    ui::Button* cancelButton() const { return cancel_; }
    ui::Button* confirmButton() const { return confirm_; }

    // The coordinator's `actionInProgress` and `cleanProgressText`.
    bool isRunning() const { return isRunning_; }
    const std::optional<std::string>& progressText() const { return progressText_; }
    void setRunning(bool isRunning);
    void setProgressText(const std::optional<std::string>& text);

protected:
    // Brings texts and enabled states up to date with the screen's state.
    virtual void refresh() {}
    QVBoxLayout* stack() const { return stack_; }
    // The Cancel/Confirm row, appended to the stack: the buttons call `onCancel` and `onConfirm` (either
    // may be empty), and `confirmKeys` press Confirm while it is enabled.
    void addButtonRow(const QString& confirmText, ui::Tone confirmTint, const QList<QKeySequence>& confirmKeys,
                      std::function<void()> onCancel, std::function<void()> onConfirm);
    // Confirm's text, which is also its spoken name, and whether it can be pressed.
    void showConfirm(const QString& text, bool enabled);

private:
    bool isRunning_;
    std::optional<std::string> progressText_;
    QVBoxLayout* stack_;
    ui::Button* cancel_ = nullptr;
    ui::Button* confirm_ = nullptr;
};

// Builders of the widgets the confirmation screens have in common.
namespace ConfirmationWidgets {

// A bold 17-point title over a 12-point secondary subtitle (monospaced when asked).
QWidget* header(const QString& title, const QString& titleID, const QString& subtitle, int spacing,
                bool monospacedSubtitle = false);
// The standard card: 14 points of padding, fill primary 5, outline primary 8, 16-point corners.
ui::Card* card(int spacing);
// A standard card: the steps' heading in 13-point semibold over the steps.
ui::Card* whatHappensCard(const StepsText& steps);
// The steps, each beside a round numbered badge, or a green check mark when they are ticked, in 12 points.
QWidget* steps(const StepsText& steps);
// The keyboard hint under the buttons: 11-point tertiary, centred.
ui::TextView* keyboardHint(const QString& text);
// A 12-point secondary paragraph over several lines.
ui::TextView* note(const QString& text);
// A small spinner beside the progress text; hidden while there is nothing to show.
class ProgressRow;
ProgressRow* progressRow();

class ProgressRow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRow(QWidget* parent = nullptr);
    // Shown only while a run is on and there is a text.
    void setProgress(bool isRunning, const std::optional<std::string>& text);
    QString text() const;

private:
    ui::TextView* label_;
};

} // namespace ConfirmationWidgets
} // namespace corvane
