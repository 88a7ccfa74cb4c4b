#pragma once

#include "views/PopoverRootView.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace corvane {

// The window the popover content lives in: a frameless popup 380 pixels wide anchored at the tray
// icon that closes (and is deleted) when it loses focus; or, where there is no tray, a small
// normal window whose close button asks `onCloseRequested` instead of closing. While it is shown
// it keeps what `whileShown` starts (the popover refresh loop) and drops it when hidden.
class PopoverWindow final : public QWidget {
    Q_OBJECT
public:
    // The content's width: the root view fixes itself at it.
    static constexpr int popoverWidth = PopoverRootView::popoverWidth;
    enum class Kind { popup, window };
    // A popup's frame: rounded corners and a hairline where the window system composites, the
    // hairline alone where it does not; a normal window has the window manager's.
    enum class Frame { none, square, rounded };
    static constexpr int cornerRadius = 10;

    using ContentFactory = std::function<QWidget*(QWidget* parent)>;
    using WhileShown = std::function<std::unique_ptr<QObject>()>;

    PopoverWindow(Kind kind, const ContentFactory& makeContent, WhileShown whileShown, QWidget* parent = nullptr);
    ~PopoverWindow() override;

    Kind kind() const { return kind_; }
    Frame frame() const { return frame_; }
    // The window as it shows on the screen, transparent corners included.
    QImage picture() { return grab().toImage(); }
    QWidget* content() const { return content_; }
    // Whether the content is taller than the screen and scrolls.
    bool scrolls() const;
    // What whileShown started, while the window is shown.
    QObject* shownTask() const { return shownTask_.get(); }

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int contentHeight() const;
    // The content's height, at most the screen's; 380 wide, and the scroll bar's width more when
    // the content scrolls.
    void fitToContent();
    void followContent();
    void placeAtAnchor();

    Kind kind_;
    Frame frame_ = Frame::none;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
    WhileShown whileShown_;
    std::unique_ptr<QObject> shownTask_;
    QRect iconGeometry_;
    QPoint pointer_;
};

} // namespace corvane
