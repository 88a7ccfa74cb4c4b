/*
 * Turns a burst of render requests into one queued call of the render function, checking again
 * every 60 milliseconds while a mouse button is held down.
 */
#include "views/RenderScheduling.h"

#include <QGuiApplication>

namespace corvane::ui {
namespace {

constexpr int retryWhilePressedMilliseconds = 60;

} // namespace

RenderScheduler::RenderScheduler(std::function<void()> render, QObject* parent) : QObject(parent), render_(std::move(render))
{
    retry_.setSingleShot(true);
    retry_.setInterval(retryWhilePressedMilliseconds);
    connect(&retry_, &QTimer::timeout, this, &RenderScheduler::run);
}

void RenderScheduler::request()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &RenderScheduler::run, Qt::QueuedConnection);
}

void RenderScheduler::run()
{
    if (!pending_)
        return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        retry_.start();
        return;
    }
    // Cleared before the call, so a request made during the render queues another one and is not
    // lost.
    pending_ = false;
    render_();
}

} // namespace corvane::ui
