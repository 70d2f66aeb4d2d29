#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Platform {

// Every icon below is a square of `side` pixels; a picture larger than that
// is made smaller to fit, a smaller one stays at its own size in the middle
// of the square (scaled up, a small icon turns to a blur).

// The picture a desktop file's Icon value names, fitted to `side` pixels: an
// absolute path is decoded as PNG, JPEG or TIFF within the images layer's
// limits; any other value is looked up in the icon theme, as an icon name
// (no "/", no control character, not "." or ".."). A null image when
// neither gives a picture. The theme is asked only on the main thread with a
// QGuiApplication (Qt's icon theme is not thread-safe).
QImage iconForDesktopEntry(const QString& iconValue, int side);

// The theme's generic picture of a program, fitted to `side` pixels, for an
// application whose own icon cannot be found; null without a theme or off
// the main thread.
QImage genericApplicationIcon(int side);

// The best picture of a window's _NET_WM_ICON value, fitted to `side`
// pixels. The value is a run of width, height and width × height
// non-premultiplied ARGB pixels, repeated for each size the window offers;
// the smallest picture at least `side` pixels a side is taken, else the
// largest. The value comes from another program, so each picture is checked
// against the words that are left, and a side over kMaxWindowIconSide ends
// the reading. Null when no picture is whole.
inline constexpr std::uint32_t kMaxWindowIconSide = 1024;
QImage iconFromWindowIconProperty(const std::uint32_t* words, std::size_t count, int side);

} // namespace Platform
