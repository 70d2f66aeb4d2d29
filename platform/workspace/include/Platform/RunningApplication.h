#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace Platform {

// An application with a window on the desktop, as the workspace reports the
// one in front. A value: it does not follow the application after it was
// read.
struct RunningApplication {
    // Icons are drawn at this many pixels a side, so that one application's
    // icon reads back the same however the desktop supplied it.
    static constexpr int kIconSide = 128;

    // The desktop-file id ("org.keepassxc.KeePassXC", without ".desktop"),
    // else the window's WM_CLASS class name; empty when the window names no
    // application at all.
    QString bundleIdentifier;
    // The desktop file's Name in the user's language, else the WM_CLASS class
    // name; empty when neither is known.
    QString localizedName;
    // kIconSide pixels a side, a smaller picture at its own size in the
    // middle; a null image when the desktop has no icon for the application.
    QImage icon;
    // The process that owns the window, when the window says (_NET_WM_PID).
    // Another machine's process when the client runs remotely.
    std::optional<std::int64_t> pid;
    // The window's WM_CLASS class name; empty when it sets none. An
    // excluded application may be named by it as well as by the identifier.
    QString windowClassName;
    // The window belongs to a terminal emulator, which pastes on Ctrl+Shift+V
    // and copies on Ctrl+Shift+C (see isTerminalEmulator).
    bool isTerminalEmulator { false };

    bool operator==(const RunningApplication&) const = default;
};

} // namespace Platform
