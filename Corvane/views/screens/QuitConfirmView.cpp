/*
 * Asks before quitting and adapts its button and a note to whether an action is running. Pressing
 * the button goes through confirm(), which records the request in quitAsked_, redraws and then
 * calls the owner's callback.
 */
#include "views/screens/QuitConfirmView.h"

#include "views/widgets/Button.h"
#include "views/widgets/TextView.h"

#include <QVBoxLayout>

namespace corvane {

QuitConfirmView::QuitConfirmView(bool isRunning, std::function<void()> onCancel, std::function<void()> onConfirm,
                                 QWidget* parent)
    : ConfirmationScreen(isRunning, {}, parent), onConfirm_(std::move(onConfirm))
{
    setObjectName(QStringLiteral("quit"));
    stack()->addWidget(ConfirmationWidgets::header(
        QStringLiteral("Quit Corvane?"), QStringLiteral("quit.title"),
        QStringLiteral("Corvane will stop watching your runners. Running GitHub Actions jobs will not be affected."), 4));
    waitNote_ = ConfirmationWidgets::note(QStringLiteral(
        "An action is still under way. Corvane quits once it has finished, so no runner is left stopped."));
    waitNote_->setObjectName(QStringLiteral("quit.waitNote"));
    // Added to the stack, and so given a parent, before refresh() may show it; a parentless widget
    // made visible would open as its own window.
    stack()->addWidget(waitNote_);
    addButtonRow(QStringLiteral("Quit"), ui::Tone::red, {}, std::move(onCancel), [this] { confirm(); });
    refresh();
}

// Redraws before the callback, so a press during a run disables the button at once, and nothing
// here touches the screen after the callback returns. When idle, quitAsked_ stays false and the
// button keeps reading "Quit".
void QuitConfirmView::confirm()
{
    quitAsked_ = isRunning();
    refresh();
    if (onConfirm_)
        onConfirm_();
}

void QuitConfirmView::refresh()
{
    waitNote_->setVisible(isRunning());
    if (!isRunning())
        showConfirm(QStringLiteral("Quit"), true);
    else
        showConfirm(quitAsked_ ? QStringLiteral("Quitting when done") : QStringLiteral("Quit when done"), !quitAsked_);
}

} // namespace corvane
