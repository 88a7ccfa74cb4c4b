#include "views/screens/QuitConfirmView.h"

#include "views/widgets/Button.h"

#include <QVBoxLayout>

namespace corvane {

QuitConfirmView::QuitConfirmView(std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent)
    : ConfirmationScreen(false, {}, parent)
{
    setObjectName(QStringLiteral("quit"));
    stack()->addWidget(ConfirmParts::header(
        QStringLiteral("Quit Corvane?"), QStringLiteral("quit.title"),
        QStringLiteral("Corvane will stop watching your runners. Running GitHub Actions jobs will not be affected."), 4));
    addButtonRow(QStringLiteral("Quit"), ui::Tone::red, {}, std::move(onCancel), std::move(onConfirm));
}

} // namespace corvane
