#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <initializer_list>

namespace TolvanUI {

// The screen in `area` (all of it when none), once each of `windows` has
// painted what it shows now: the paints go out on this process's connection
// to the X server before the grab is asked on it, so the grab holds them.
// Windows of other programs (the window manager's frames) paint on their
// own time.
inline QImage grabScreenAfterPainting(std::initializer_list<QWidget*> windows, const QRect& area = {})
{
    for (QWidget* window : windows)
        window->repaint();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (area.isNull())
        return screen->grabWindow(0).toImage();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

} // namespace TolvanUI
