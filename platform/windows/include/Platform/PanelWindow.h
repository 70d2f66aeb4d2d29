#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QScreen;
class QWidget;

namespace Platform {

// A panel that floats over everything: frameless, above other windows, no
// taskbar or pager entry, on every desktop. The window flags are set now;
// the window manager's states (_NET_WM_STATE skip-taskbar, skip-pager,
// sticky, above) and the all-desktops _NET_WM_DESKTOP are written on the X
// window each time it is about to be mapped, as the window manager reads them
// at that moment. Off X11 only the flags apply. Main thread only; the filter
// that writes them is a child of the window.
//
// Under sway (a Wayland session whose XDG_CURRENT_DESKTOP names it, with
// $SWAYSOCK), which floats the panel but centres it on every map and every
// move it asks for, the filter puts it back where the program placed it
// with a command over sway's IPC socket.
void makeFloatingPanel(QWidget& window);

// The _NET_WM_STATE atoms named on the window now ("_NET_WM_STATE_ABOVE"
// ...), for checks; empty off X11 or before the window exists.
QStringList netWmStates(const QWidget& window);

// The window's _NET_WM_DESKTOP (0xFFFFFFFF: every desktop); nothing off X11
// or when unset.
std::optional<std::uint32_t> netWmDesktop(const QWidget& window);

// The screen the pointer is on, else the primary screen; null without any.
QScreen* screenUnderPointer();

// A window frame as we keep it in the defaults: "x y width height", integers.
QString frameString(const QRect& frame);
// The frame of a frame string; nothing for any other text, and nothing for
// an empty or negative size.
std::optional<QRect> frameFromString(const QString& text);

} // namespace Platform
