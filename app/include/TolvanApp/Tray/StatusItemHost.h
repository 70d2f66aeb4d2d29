#pragma once

#include <QImage>

#include <functional>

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

    std::function<void()> onLeftClick;
};

// The tray of the desktop through QSystemTrayIcon: a StatusNotifierItem
// where a watcher runs on the session bus, else an icon embedded in the X
// tray. Owned by its status item.
class SystemTrayStatusItemHost final : public StatusItemHost {
public:
    SystemTrayStatusItemHost();
    ~SystemTrayStatusItemHost() override;

    // StatusItemHost
    void setImage(const QImage& image) override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void setMenu(QMenu* menu) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Tolvan
