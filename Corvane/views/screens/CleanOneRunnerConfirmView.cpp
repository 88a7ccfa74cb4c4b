/*
 * Builds the screen that confirms a clean of one runner, with a checkbox and a size for each entry
 * of cleanupSectionTexts. The ticks live in selected_, whose member initializer fills it before
 * the constructor body runs, so sectionRow() can already read them. A click goes from the checkbox
 * to toggle(), which changes the set and calls refresh(). The runner is a snapshot the screen
 * keeps, and the code here doesn't replace it while the screen is open.
 */
#include "views/screens/CleanOneRunnerConfirmView.h"

#include "common/DisplayText.h"
#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "state/CleanupSectionTexts.h"
#include "state/RunnerCleanBytes.h"
#include "state/RunnerStatusText.h"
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
    // Uses runner_ from here on, because the `runner` parameter was moved from in the initializer
    // list.
    stack()->addWidget(ConfirmParts::header(QStringLiteral("Clean ") + ui::displayName(runner_),
                                            QStringLiteral("cleanOne.title"), subtitle(runner_), 2));
    addSummaryCard();
    stack()->addWidget(sectionsCard());
    if (QWidget* note = workFolderNote())
        stack()->addWidget(note);
    stack()->addWidget(whatHappensBox());
    // Passes the set as it is at the moment of the press, so later toggles are included without
    // rebuilding the callback.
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

// Falls back to the last component of the runner's folder when no repository is known. An idle
// runner of owner/app reads "Idle · owner/app"; without a slug and with the folder /srv/runner-2
// it reads "Idle · runner-2".
QString CleanOneRunnerConfirmView::subtitle(const RunnerSnapshot& runner)
{
    const std::string place = runner.repoSlug ? runner.repoSlug->fullName() : paths::lastPathComponent(runner.rootURL);
    return QString::fromStdString(RunnerStatusText::stateWord(runner.localState) + " · " + place);
}

QWidget* CleanOneRunnerConfirmView::sectionsCard()
{
    auto* card = new ui::Card(ui::CardLook::standard(), QMargins(0, 4, 0, 4), 0);
    for (const CleanupSectionText& text : cleanupSectionTexts) {
        // Puts a divider before each section but the first, which is recognised by its section
        // value; this relies on no later entry repeating that value.
        if (text.section != cleanupSectionTexts[0].section)
            card->stack()->addWidget(new ui::Divider);
        card->stack()->addWidget(sectionRow(text));
    }
    return card;
}

QWidget* CleanOneRunnerConfirmView::sectionRow(const CleanupSectionText& text)
{
    // Copied out so that the toggled handler captures the value and not a reference to the table
    // entry.
    const CleanupSection section = text.section;
    QWidget* label = ui::lineStack(
        {new TextView(QString::fromUtf8(text.title), ui::textFont(13, QFont::DemiBold), Tone::primary),
         new TextView(QString::fromUtf8(text.explanation), ui::textFont(11), text.comesBack ? Tone::green : Tone::orange,
                      TextView::Layout::wrapped)},
        1);
    // The size is worked out once, here. It depends on the runner and the section but not on the
    // ticks, so refresh() has no need to touch the rows.
    auto* bytes = new TextView(sizeText(RunnerCleanBytes::sectionBytes(runner_, section)), ui::textFont(13), Tone::secondary);
    auto* row = new ui::CheckRow(label, bytes, Qt::AlignTop, QMargins(14, 8, 14, 8));
    const QString id = QStringLiteral("cleanOne.section.") + QString::fromUtf8(text.name);
    row->checkBox()->setObjectName(id);
    row->checkBox()->setAccessibleName(QString::fromUtf8(text.title));
    bytes->setObjectName(id + QStringLiteral(".bytes"));
    // Set before the connection below, so the initial tick doesn't go through toggle() and
    // refresh() while the screen is half built.
    row->checkBox()->setChecked(selected_.contains(section));
    connect(row->checkBox(), &QAbstractButton::toggled, this, [this, section](bool on) { toggle(section, on); });
    return row;
}

// Returns null when workFolderProblem() finds nothing, so the caller has to test the result before
// adding it to the stack.
QWidget* CleanOneRunnerConfirmView::workFolderNote() const
{
    const auto problem = RunnerFolderLayout::workFolderProblem(runner_.workFolderName);
    if (!problem)
        return nullptr;
    // The message is built from the configured folder name, so it goes through
    // DisplayText::oneLine before it is shown.
    const std::string text = RunnerFolderLayout::workFolderProblemText(*problem, runner_.workFolderName);
    auto* note = new TextView(QString::fromStdString(DisplayText::oneLine(text)), ui::textFont(11), Tone::orange,
                              TextView::Layout::wrapped);
    note->setObjectName(QStringLiteral("cleanOne.workFolderNote"));
    return note;
}

QWidget* CleanOneRunnerConfirmView::whatHappensBox()
{
    auto* box = new ui::Card(ui::CardLook::whatHappens(), QMargins(14, 14, 14, 14), 6);
    box->stack()->addWidget(new TextView(QStringLiteral("So no job starts mid-clean, the runner"),
                                         ui::textFont(12, QFont::DemiBold), Tone::primary));
    box->stack()->addWidget(ConfirmParts::numberedSteps({QStringLiteral("pauses (GitHub sees it offline)"),
                                                         QStringLiteral("is cleaned, item by item"),
                                                         QStringLiteral("starts again, and we check it is back")}));
    return box;
}

// Changes the set first, as refresh() reads selected_. Inserting a section already present or
// erasing an absent one leaves the set as it was.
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
    // With two sections ticked the line reads "2 of 4 sections · Can't be undone". The 4 is part
    // of the literal, so it has to be changed by hand if the number of sections changes.
    showTotals(RunnerCleanBytes::freedBytes(runner_, selected_),
               QStringLiteral("%1 of 4 sections · Can't be undone").arg(selected_.size()), !selected_.empty());
}

} // namespace corvane
