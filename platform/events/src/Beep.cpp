/*
 * Rings the X11 bell, or calls the replacement handler when one is set; both entry points require
 * the main thread, so the shared handler has no lock.
 */
#include <Platform/Beep.h>

#include <Platform/MainThreadCheck.h>

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace Platform {

namespace {

std::function<void()>& beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

void ringBell()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_bell(x11->connection(), 0);
    // xcb buffers requests, so without a flush the bell could wait for later traffic.
    xcb_flush(x11->connection());
}

} // namespace

void beep()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (const auto& handler = beepHandler())
        handler();
    else
        ringBell();
}

void setBeepHandler(std::function<void()> handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    beepHandler() = std::move(handler);
}

} // namespace Platform
