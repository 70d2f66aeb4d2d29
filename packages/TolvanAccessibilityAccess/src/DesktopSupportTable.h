#pragma once

#include <QWidget>

namespace TolvanAccessibilityAccess {

// What Tolvan does on each kind of desktop session (GNOME, KDE Plasma, sway
// and the other wlroots desktops, X11) for capture, the source application,
// the shortcut and the paste: a grid of short words on a rounded panel, in
// place of the picture on the screen that explains a Wayland session.
// Main thread, as every widget.
class DesktopSupportTable final : public QWidget {
    Q_OBJECT

public:
    explicit DesktopSupportTable(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace TolvanAccessibilityAccess
