/*
 * Builds the screen that confirms a service action and holds Confirm back while a busy job needs
 * the user's consent. The constructor takes its wording from ConfirmationTexts and adds the
 * warning card only when that text carries a warning. The card's check box writes
 * confirmedBusyJobStop_, and refresh combines that flag with the running state to enable the
 * button.
 */
#include "views/screens/ServiceActionConfirmView.h"

#include "state/ConfirmationTexts.h"
#include "state/RunnerOffers.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/TextView.h"
#include "views/widgets/Toggles.h"

#include <QVBoxLayout>

namespace corvane {

using ui::TextView;
using ui::Tone;

ServiceActionConfirmView::ServiceActionConfirmView(RunnerSnapshot runner, ServiceAction action, bool isRunning,
                                                   std::function<void()> onCancel, std::function<void()> onConfirm,
                                                   QWidget* parent)
    : ConfirmationScreen(isRunning, {}, parent), runner_(std::move(runner)), action_(action)
{
    setObjectName(QStringLiteral("serviceAction"));
    // warnsOfBusyJob reads runner_ and action_, so it can be called only once the initializer list
    // has set both.
    const ServiceActionText text =
        ConfirmationTexts::serviceAction(runner_, coordinator::actionWord(action), warnsOfBusyJob());
    stack()->addWidget(ConfirmationWidgets::header(QString::fromStdString(text.title),
                                                   QStringLiteral("serviceAction.title"),
                                                   QString::fromStdString(text.subtitle), 4, true));
    if (text.busyJobWarning)
        stack()->addWidget(warningCard(*text.busyJobWarning));
    addButtonRow(QString::fromStdString(text.confirmLabel), action == ServiceAction::start ? Tone::blue : Tone::red, {},
                 std::move(onCancel), std::move(onConfirm));
    refresh();
}

bool ServiceActionConfirmView::warnsOfBusyJob() const
{
    return RunnerOffers::needsBusyJobAcknowledgement(runner_, action_ == ServiceAction::start);
}

QWidget* ServiceActionConfirmView::warningCard(const BusyJobWarningText& warning)
{
    auto* card = new ui::Card(ui::CardLook::tinted(Tone::orange), QMargins(14, 14, 14, 14), 8);
    auto* text = new TextView(QString::fromStdString(warning.warning), ui::textFont(12), Tone::orange,
                              TextView::Layout::wrapped);
    text->setObjectName(QStringLiteral("serviceAction.warning"));
    card->stack()->addWidget(text);
    auto* acknowledgement = new ui::CheckBox(QString::fromStdString(warning.acknowledgement), ui::textFont(12));
    acknowledgement->setObjectName(QStringLiteral("serviceAction.acknowledge"));
    // Clearing the box withdraws the consent, so refresh has to run on either change, not just on
    // ticking.
    connect(acknowledgement, &QAbstractButton::toggled, this, [this](bool on) {
        confirmedBusyJobStop_ = on;
        refresh();
    });
    card->stack()->addWidget(acknowledgement);
    return card;
}

void ServiceActionConfirmView::refresh()
{
    // With a warning due and the box clear, the last part is (false || false) and the button stays
    // off; ticking makes it (false || true). With no warning the flag is ignored, and while the
    // action runs the button is off in either case.
    confirmButton()->setEnabled(!isRunning() && (!warnsOfBusyJob() || confirmedBusyJobStop_));
}

} // namespace corvane
