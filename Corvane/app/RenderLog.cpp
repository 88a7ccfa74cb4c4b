/*
 * Appends a tab-separated line to a file for each label drawing reported to it and each widget
 * paint it sees. fromEnvironment opens the file and hooks the log into qApp, so the application
 * object must exist first. Both kinds of line then go through write, which adds the time.
 */
#include "app/RenderLog.h"

#include "state/MenuBarStatus.h"

#include <QApplication>
#include <QPaintEvent>
#include <QWidget>

namespace corvane {

std::unique_ptr<RenderLog> RenderLog::fromEnvironment(const QProcessEnvironment& environment)
{
    const QString path = environment.value(QString::fromLatin1(variable));
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<RenderLog> log(new RenderLog(path));
    if (!log->file_.isOpen())
        return nullptr;
    qApp->installEventFilter(log.get());
    return log;
}

RenderLog::RenderLog(const QString& path) : file_(path)
{
    // Append keeps the lines of earlier runs, so the milliseconds can start again from 0 further
    // down the same file.
    file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    clock_.start();
}

RenderLog::~RenderLog()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void RenderLog::recordLabel(const MenuBarStatus& status)
{
    write("label\t" + QByteArray::number(status.busyCount) + '\t' + (status.needsAttention ? '1' : '0'));
}

bool RenderLog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    const auto* widget = static_cast<QWidget*>(watched);
    const QWidget* window = widget->window();
    // Whole: the painted region covers the entire window, whichever widget filling it was painted.
    const QRegion painted = static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(window, QPoint(0, 0)));
    // A 380 by 600 window with only 380 by 599 painted leaves a strip one pixel high, so it counts
    // as "part".
    const bool whole = (QRegion(window->rect()) - painted).isEmpty(); // QRegion::contains only tells an overlap
    write(QByteArray("paint\t") + (whole ? "full\t" : "part\t") + window->metaObject()->className() + '\t'
          + widget->metaObject()->className());
    // False passes the paint on to the widget; true would swallow it.
    return false;
}

void RenderLog::write(const QByteArray& line)
{
    file_.write(line + '\t' + QByteArray::number(clock_.elapsed()) + '\n');
}

} // namespace corvane
