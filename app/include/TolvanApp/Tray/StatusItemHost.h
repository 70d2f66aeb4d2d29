#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace Tolvan {

// Where the status item shows: the desktop's tray. It shows one image,
// reports each left click (both presses of a double click), and opens the
// menu it is given on any other click
// (the right button as the tray's own context menu, the middle one at the
// pointer).
//
// Main thread only. A tray the desktop lacks leaves the item unseen; that is
// not an error (the panel's shortcut still works).
class StatusItemHost {
public:
    virtual ~StatusItemHost() = default;

    virtual void setImage(const QImage& image) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // The menu opened on a click other than the left one; its owner fills it
    // anew each time it is about to show.
    virtual void setMenu(QMenu* menu) = 0;
    // Whether the tray behind the icon is dark, as far as the host can see
    // it; none where it cannot tell, and the desktop's appearance decides.
    virtual std::optional<bool> isBackgroundDark() const { return std::nullopt; }

    std::function<void()> onLeftClick;
    // Told when the tray's background has turned from light to dark or back.
    std::function<void()> onBackgroundChange;
};

// The tray of the desktop through QSystemTrayIcon: a StatusNotifierItem
// where a watcher runs on the session bus, else an icon embedded in the X
// tray. Owned by its status item.
//
// An X tray's background is its own (a panel theme, a tint, the wallpaper
// through it), not the application's palette: the host reads it from the
// screen in the strip around its icon (a moment after the icon shows, every
// few seconds while it shows, and whenever asked) and tells of a change. A StatusNotifierItem host draws the
// icon where this process cannot see: it says nothing there.
class SystemTrayStatusItemHost final : public StatusItemHost {
public:
    SystemTrayStatusItemHost();
    ~SystemTrayStatusItemHost() override;

    // StatusItemHost
    void setImage(const QImage& image) override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void setMenu(QMenu* menu) override;
    std::optional<bool> isBackgroundDark() const override;

private:
    // Reads the tray's background now; tells of a change.
    void sampleBackground() const;

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Tolvan
