#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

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

// What a view last rendered, as a value of everything it shows. The coordinator's `now` moves with
// every refresh while most refreshes change nothing on screen; a view that renders only when this
// value changes leaves its widgets, and the screen, as they are.
template <class Shown>
class RenderedState {
public:
    // True, remembering `shown`, when it differs from what was rendered last.
    bool changesTo(Shown shown)
    {
        if (last_ && *last_ == shown)
            return false;
        last_ = std::move(shown);
        return true;
    }
    // The next render happens whatever it shows (the style changed, say).
    void forget() { last_.reset(); }

private:
    std::optional<Shown> last_;
};

} // namespace corvane::ui
