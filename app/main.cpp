#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

#include "AppDelegate.h"

namespace {

// Qt aborts when it cannot reach a display; answer with a clear message
// instead. Global hot keys, keystroke posting and the front application need
// X11, so the program always runs on Qt's xcb platform (under XWayland too).
bool hasX11Display()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "tolvan: no X11 display: DISPLAY is not set. Tolvan needs an X11 session "
                             "(Xorg, or XWayland).\n");
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!connected)
        std::fprintf(stderr, "tolvan: cannot connect to the X11 display \"%s\".\n", display);
    return connected;
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasX11Display())
        return EXIT_FAILURE;
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tolvan");
    QApplication::setOrganizationDomain("tolvan.app");
    QApplication::setQuitOnLastWindowClosed(false);

    Tolvan::AppDelegate delegate;
    QMetaObject::invokeMethod(&application, [&delegate] { delegate.applicationDidFinishLaunching(); },
        Qt::QueuedConnection);
    return QApplication::exec();
}
