#pragma once

#include <TolvanRouting/Router.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Tolvan {

// Opens the About window. Main thread only.
class AboutRoute {
public:
    virtual ~AboutRoute() = default;
    virtual void showAbout() = 0;
};

// Opens the settings window. Main thread only.
class SettingsRoute {
public:
    virtual ~SettingsRoute() = default;
    virtual void showSettings() = 0;
};

// How the windows behind the two routes are made; tests hand the routes
// windows of their own.
struct AppWindowFactory {
    // A top-level window; the route shows, centres and keeps it.
    std::function<std::unique_ptr<QWidget>()> makeSettingsWindow;
    // The About window's content, given that window's own router.
    std::function<QWidget*(TolvanRouting::Router& aboutRouter)> makeAboutView;
    // Gives a window the routes made the keys of the application's window
    // commands (Ctrl+W closes it, Ctrl+Q quits); unset, it gets none.
    std::function<void(QWidget& window)> addWindowKeys;

    // The settings window over the program's services, the About view, and
    // the main menu's keys.
    static AppWindowFactory program();
};

// The About window in its one slot: showing it again while it is open brings
// it to the front, restored when it was minimized; closing it (also with
// Escape, as a dialog closes) empties the slot, so the next showing makes a
// new one. Routed from the application's router through a window transition
// of its own.
//
// Main thread only. The slot holds the window's router, which owns the
// window (through its transition); the route owns the slot.
class AboutRouteImpl final : public AboutRoute {
public:
    AboutRouteImpl(std::function<QWidget*(TolvanRouting::Router&)> makeAboutView,
        std::shared_ptr<TolvanRouting::RouterProtocol> appRouter, std::function<void(QWidget&)> addWindowKeys = {});
    ~AboutRouteImpl() override;

    // The About window while it is open; null otherwise.
    QWidget* window() const { return m_window; }

    // AboutRoute
    void showAbout() override;

private:
    std::function<QWidget*(TolvanRouting::Router&)> m_makeAboutView;
    std::shared_ptr<TolvanRouting::RouterProtocol> m_appRouter;
    std::function<void(QWidget&)> m_addWindowKeys;
    std::shared_ptr<TolvanRouting::Router> m_windowRouter;
    QPointer<QWidget> m_window;
};

// The settings window in its one slot, as the About window's: brought to
// the front (restored when minimized) while open, made anew after it was
// closed, centred when shown.
//
// Main thread only; owns the window while it is open.
class SettingsRouteImpl final : public SettingsRoute {
public:
    explicit SettingsRouteImpl(std::function<std::unique_ptr<QWidget>()> makeSettingsWindow,
        std::function<void(QWidget&)> addWindowKeys = {});
    ~SettingsRouteImpl() override;

    QWidget* window() const { return m_window; }

    // SettingsRoute
    void showSettings() override;

private:
    std::function<std::unique_ptr<QWidget>()> m_makeSettingsWindow;
    std::function<void(QWidget&)> m_addWindowKeys;
    // The window deletes itself once closed, which empties the slot.
    QPointer<QWidget> m_window;
};

} // namespace Tolvan
