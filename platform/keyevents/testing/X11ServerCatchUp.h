#pragma once

#include <MainLoop.h>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Platform {

// Everything this process asked of the X server on its toolkit's connection
// has been done, and every event the server sent it before now has come in
// and been handled: a round trip on that connection, then the posted work.
// Header only, for tests that link Qt's GUI module.
inline void catchUpWithTheXServer()
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    drainMainQueue();
}

} // namespace Platform
