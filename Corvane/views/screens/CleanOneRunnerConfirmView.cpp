#include "views/screens/CleanOneRunnerConfirmView.h"

#include "views/widgets/Button.h"
#include "views/widgets/Card.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/RunnerName.h"
#include "views/widgets/TextView.h"
#include "views/widgets/Toggles.h"

namespace corvane {

using ui::TextView;
using ui::Tone;

CleanOneRunnerConfirmView::CleanOneRunnerConfirmView(RunnerSnapshot runner, bool isRunning,
                                                     std::optional<std::string> progressText,
                                                     std::function<void()> onCancel,
                                                     std::function<void(Sections)> onConfirm, const PlatformTexts& texts, QWidget* parent)
    : CleanConfirmationScreen(QStringLiteral("cleanOne"), isRunning, std::move(progressText), parent)
    , runner_(std::move(runner))
{
    const CleanOneRunnerText text = ConfirmationTexts::cleanOneRunner(runner_, selected_);
    stack()->addWidget(ConfirmationWidgets::header(QString::fromStdString(text.title), QStringLiteral("cleanOne.title"),
                                                   QString::fromStdString(text.subtitle), 2));
    addSummaryCard(text.totals);
    stack()->addWidget(sectionsCard(text.sections));
    if (text.workFolderNote)
        stack()->addWidget(workFolderNote(*text.workFolderNote));
    stack()->addWidget(whatHappensBox(text.whatHappens));
    addCleanControls(std::move(onCancel), [this, onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm(selected_);
    }, texts);
    refresh();
}

CleanOneRunnerConfirmView::Sections CleanOneRunnerConfirmView::initialSections()
{
    return defaultCleanSections();
}

QWidget* CleanOneRunnerConfirmView::sectionsCard(const std::vector<CleanSectionLine>& sections)
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(0, 4, 0, 4), 0);
    for (std::size_t index = 0; index < sections.size(); ++index) {
        if (index > 0)
            card->stack()->addWidget(new ui::Divider);
        card->stack()->addWidget(sectionRow(sections[index]));
    }
    return card;
}

QWidget* CleanOneRunnerConfirmView::sectionRow(const CleanSectionLine& line)
{
    const CleanupSectionText& text = line.section;
    const CleanupSection section = text.section;
    QWidget* label = ui::lineStack(
        {new TextView(QString::fromUtf8(text.title), ui::textFont(13, QFont::DemiBold), Tone::primary),
         new TextView(QString::fromUtf8(text.explanation), ui::textFont(11), text.comesBack ? Tone::green : Tone::orange,
                      TextView::Layout::wrapped)},
        1);
    auto* bytes = new TextView(QString::fromStdString(line.size), ui::textFont(13), Tone::secondary);
    auto* row = new ui::CheckRow(label, bytes, Qt::AlignTop, QMargins(14, 8, 14, 8));
    const QString id = QStringLiteral("cleanOne.section.") + QString::fromUtf8(text.name);
    row->checkBox()->setObjectName(id);
    row->checkBox()->setAccessibleName(QString::fromUtf8(text.title));
    bytes->setObjectName(id + QStringLiteral(".bytes"));
    row->checkBox()->setChecked(line.ticked);
    connect(row->checkBox(), &QAbstractButton::toggled, this, [this, section](bool on) { toggle(section, on); });
    return row;
}

QWidget* CleanOneRunnerConfirmView::workFolderNote(const std::string& text)
{
    auto* note = new TextView(QString::fromStdString(text), ui::textFont(11), Tone::orange, TextView::Layout::wrapped);
    note->setObjectName(QStringLiteral("cleanOne.workFolderNote"));
    return note;
}

QWidget* CleanOneRunnerConfirmView::whatHappensBox(const StepsText& steps)
{
    auto* box = new ui::Card(ui::CardLook::whatHappens(), QMargins(14, 14, 14, 14), 6);
    box->stack()->addWidget(new TextView(QString::fromStdString(steps.heading), ui::textFont(12, QFont::DemiBold),
                                         Tone::primary));
    box->stack()->addWidget(ConfirmationWidgets::steps(steps));
    return box;
}

void CleanOneRunnerConfirmView::toggle(CleanupSection section, bool on)
{
    if (on)
        selected_.insert(section);
    else
        selected_.erase(section);
    refresh();
}

void CleanOneRunnerConfirmView::refresh()
{
    showTotals(ConfirmationTexts::cleanOneRunner(runner_, selected_).totals, !selected_.empty());
}

} // namespace corvane
