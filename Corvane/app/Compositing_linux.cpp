/*
 * Answers from Qt's platform name, and only on xcb goes on to ask the X server, in two round
 * trips: the selection's name becomes an atom, then the atom's owner is looked up. No connection,
 * a failed reply or no owner all count as not composited, which gives the popover its square
 * frame.
 */
#include "app/Compositing.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace corvane {
namespace {

// An X server composites while a compositing manager owns the selection _NET_WM_CM_S<screen>.
bool x11CompositorRuns()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    const int screen = 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks for an existing atom only: if the name was never interned, nobody can own the
    // selection. xcb allocates replies with malloc, hence std::free.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace

bool windowSystemComposites()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return x11CompositorRuns();
    // Wayland always composites; offscreen pictures keep their transparent pixels.
    return platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("offscreen");
}

} // namespace corvane
