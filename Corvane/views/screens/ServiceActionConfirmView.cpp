#include "views/screens/ServiceActionConfirmView.h"

#include "state/RunnerOffers.h"
#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/RunnerName.h"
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
    const QString word = QString::fromStdString(coordinator::actionWord(action));
    const std::string place = runner_.repoSlug ? runner_.repoSlug->fullName() : runner_.rootURL.string();
    stack()->addWidget(ConfirmParts::header(word + QStringLiteral(" ") + ui::displayName(runner_),
                                            QStringLiteral("serviceAction.title"), QString::fromStdString(place), 4, true));
    if (warnsOfBusyJob())
        stack()->addWidget(warningCard());
    addButtonRow(word, action == ServiceAction::start ? Tone::blue : Tone::red, {}, std::move(onCancel), std::move(onConfirm));
    refresh();
}

bool ServiceActionConfirmView::warnsOfBusyJob() const
{
    return RunnerOffers::needsBusyJobAcknowledgement(runner_, action_ == ServiceAction::start);
}

QString ServiceActionConfirmView::warningText(ServiceAction action)
{
    return QStringLiteral("This runner is currently running a job. %1 it now will fail the running job.")
        .arg(action == ServiceAction::stop ? QStringLiteral("Stopping") : QStringLiteral("Restarting"));
}

QWidget* ServiceActionConfirmView::warningCard()
{
    auto* card = new ui::Card(ui::CardLook::tinted(Tone::orange), QMargins(14, 14, 14, 14), 8);
    auto* text = new TextView(warningText(action_), ui::textFont(12), Tone::orange, TextView::Layout::wrapped);
    text->setObjectName(QStringLiteral("serviceAction.warning"));
    card->stack()->addWidget(text);
    auto* acknowledgement = new ui::CheckBox(QStringLiteral("I understand the running job will fail"), ui::textFont(12));
    acknowledgement->setObjectName(QStringLiteral("serviceAction.acknowledge"));
    connect(acknowledgement, &QAbstractButton::toggled, this, [this](bool on) {
        confirmedBusyJobStop_ = on;
        refresh();
    });
    card->stack()->addWidget(acknowledgement);
    return card;
}

void ServiceActionConfirmView::refresh()
{
    confirmButton()->setEnabled(!isRunning() && (!warnsOfBusyJob() || confirmedBusyJobStop_));
}

} // namespace corvane
