#pragma once

#include <functional>

class QObject;
class QWidget;

namespace Platform {

// Shows the window without making it the active one: the window manager is
// told the user did not ask for it (_NET_WM_USER_TIME 0), so the focus stays
// where it was. Main thread only.
void showWithoutActivating(QWidget& window);

// Shows the window, raises it and asks for the focus; a minimized window
// is restored first.
void showAndActivate(QWidget& window);

// Centres the window on the screen it is on (or the primary screen).
void centerOnScreen(QWidget& window);

// Sends a request to close the window (its close button, the window manager's
// close) to `handler` instead of closing it. Closing from code (QWidget::close)
// still closes, also from the handler: it runs on the main loop's next turn,
// after the request, and not at all once the window is gone. The returned
// filter is owned by the window; deleting it ends the redirection.
QObject* redirectCloseRequests(QWidget& window, std::function<void()> handler);

// A left press on the window's background (one no child takes) starts a move
// by the window manager. Turning it off again removes the filter.
void setMovableByBackground(QWidget& window, bool movable);
bool isMovableByBackground(const QWidget& window);

} // namespace Platform
