#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvane {

// The window the popover content lives in: a frameless popup 380 pixels wide anchored at the tray
// icon that closes (and is deleted) when it loses focus; or, where there is no tray, a small
// normal window whose close button asks `onCloseRequested` instead of closing. While it is shown
// it keeps what `whileShown` starts (the popover refresh loop) and drops it when hidden.
class PopoverWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 380;
    enum class Kind { popup, window };

    using ContentFactory = std::function<QWidget*(QWidget* parent)>;
    using WhileShown = std::function<std::unique_ptr<QObject>()>;

    PopoverWindow(Kind kind, const ContentFactory& makeContent, WhileShown whileShown, QWidget* parent = nullptr);
    ~PopoverWindow() override;

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    // What whileShown started, while the window is shown.
    QObject* shownTask() const { return m_shownTask.get(); }

    // Opens the popup next to `iconGeometry` (at `pointer` when that is unusable), on the screen
    // that holds the anchor.
    void popUp(const QRect& iconGeometry, const QPoint& pointer);
    // Shows the normal window at the content's size.
    void openAsWindow();

    std::function<void()> onCloseRequested;

signals:
    void hidden();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize fittedSize() const;
    void placeAtAnchor();

    Kind m_kind;
    QPointer<QWidget> m_content;
    WhileShown m_whileShown;
    std::unique_ptr<QObject> m_shownTask;
    QRect m_iconGeometry;
    QPoint m_pointer;
};

} // namespace corvane
