#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace corvane::ui {

// Coalesces the coordinator's change signals into one render after the current event, and holds a
// render back while a mouse button is down, so a refresh never replaces a control mid-click.
class RenderScheduler : public QObject {
    Q_OBJECT
public:
    RenderScheduler(std::function<void()> render, QObject* parent);

    // Asks for a render; many requests before it runs give one render.
    void request();
    bool isPending() const { return pending_; }

private:
    void run();

    std::function<void()> render_;
    QTimer retry_;
    bool pending_ = false;
};

} // namespace corvane::ui
