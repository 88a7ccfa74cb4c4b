#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace corvane {

class RunnerTooltipState;

// Gives an element a runner tooltip: hover and (when allowed) a click feed the tooltip state found
// above the element, the element publishes itself while it is on screen, leaving the screen clears
// its bubble, and the text becomes the element's tool tip and accessible description. Without a
// state above the element only the tool tip remains. Lives and dies with the element.
class RunnerTooltipAttachment : public QObject {
    Q_OBJECT
public:
    static RunnerTooltipAttachment* attach(QWidget* element, const QString& text, const QString& id, bool allowTap);
    // A text that changes with time ("measured 4 min ago"): read again whenever the element shows and
    // whenever the pointer enters it, so the bubble is current without building the element again.
    using TextProvider = std::function<QString()>;
    static RunnerTooltipAttachment* attach(QWidget* element, TextProvider text, const QString& id, bool allowTap);
    ~RunnerTooltipAttachment() override;

    const QString& id() const { return id_; }
    const QString& text() const { return text_; }
    bool allowsTap() const { return allowTap_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RunnerTooltipAttachment(QWidget* element, TextProvider text, const QString& id, bool allowTap);
    RunnerTooltipState* state();
    // Reads the text again; true when it changed.
    bool readText();
    void publish();
    void withdraw();

    QWidget* element_;
    TextProvider provider_;
    QString text_;
    QString id_;
    bool allowTap_;
    QPointer<RunnerTooltipState> state_;
};

// The same, as one call.
inline void attachRunnerTooltip(QWidget* element, const QString& text, const QString& id, bool allowTap)
{
    RunnerTooltipAttachment::attach(element, text, id, allowTap);
}
inline void attachRunnerTooltip(QWidget* element, RunnerTooltipAttachment::TextProvider text, const QString& id,
                                bool allowTap)
{
    RunnerTooltipAttachment::attach(element, std::move(text), id, allowTap);
}

} // namespace corvane
