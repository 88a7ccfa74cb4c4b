#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcessEnvironment>

#include <memory>

namespace corvane {

struct MenuBarStatus;

// A debug log of drawing for bench/idle-cost, off unless CORVANE_DEBUG_RENDER_LOG names a file.
// One line per event, tab-separated, with the milliseconds since start last:
//   label  BUSY_COUNT  ATTENTION(0|1)         the menu-bar image was drawn, for this status
//   paint  full|part  WINDOW_CLASS  WIDGET   a widget was painted; "full" when what was painted
//                                            covers its whole window
// Paints are seen by an event filter on the whole application, which only this switch installs.
class RenderLog final : public QObject {
public:
    static constexpr const char* variable = "CORVANE_DEBUG_RENDER_LOG";

    // Null when the variable is unset or the file cannot be opened.
    static std::unique_ptr<RenderLog> fromEnvironment(const QProcessEnvironment& environment);
    ~RenderLog() override;

    void recordLabel(const MenuBarStatus& status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RenderLog(const QString& path);
    void write(const QByteArray& line);

    QFile file_;
    QElapsedTimer clock_;
};

} // namespace corvane
