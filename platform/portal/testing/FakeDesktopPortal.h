#pragma once

#include <Platform/DesktopPortal.h>

#include <QString>
#include <QThread>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Platform {

// The desktop's GlobalShortcuts and RemoteDesktop portals played on the test's
// session bus (run the test under dbus-run-session): the service
// org.freedesktop.portal.Desktop, served from a thread and bus connection of
// its own, so that the code under test may block on it from the main thread.
// The test says how the "user" answers the dialogs and reads what came in.
//
// Everything here is called from the test's (main) thread.
class FakeDesktopPortal final {
public:
    struct Options {
        bool globalShortcuts { true };
        unsigned globalShortcutsVersion { 1 };
        bool remoteDesktop { true };
    };

    // A NotifyKeyboardKeysym call: the keysym and whether it went down.
    struct Keysym {
        int keysym { 0 };
        bool isPressed { false };
        bool operator==(const Keysym&) const = default;
    };

    // A RemoteDesktop Start and what came with it.
    struct StartCall {
        QString restoreToken;
        unsigned persistMode { 0 };
        unsigned deviceTypes { 0 };
        // The consent dialog was shown: no valid restore token came.
        bool askedUser { false };
    };

    explicit FakeDesktopPortal(Options options);
    FakeDesktopPortal() : FakeDesktopPortal(Options {}) { }
    ~FakeDesktopPortal();
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    // Whether it holds the service name.
    bool isRunning() const;

    // GlobalShortcuts. By default the desktop binds each shortcut to its
    // preferred trigger ("CTRL+SHIFT+v" comes back as the trigger
    // description), or leaves it unbound when it has none.
    void refuseBinding(bool refuse);
    // The desktop binds the shortcut of this id to other keys, or to none
    // (an empty description, or `omit` leaves it out of the answer).
    void setTrigger(const QString& id, const QString& description, bool omit = false);
    // Every BindShortcuts call, in order.
    std::vector<DesktopPortal::ShortcutList> bindCalls() const;
    int sessionsCreated() const;
    int sessionsClosed() const;
    int configureCalls() const;
    // The user presses the shortcut: Activated (and Deactivated) on the last
    // session that bound it.
    void activate(const QString& id);
    // The user changes a shortcut in the desktop's settings: ShortcutsChanged.
    void changeTrigger(const QString& id, const QString& description);

    // RemoteDesktop. The user answers the consent dialog with `grant`.
    void setConsent(bool grant);
    std::vector<StartCall> startCalls() const;
    std::vector<Keysym> keysyms() const;
    // The restore tokens handed out so far; each is good for one Start.
    QStringList issuedTokens() const;

    // Runs the main thread's events until `condition` holds, for at most
    // `timeoutMs`; answers whether it held.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

    struct State;

private:
    std::unique_ptr<State> m_state;
    std::unique_ptr<QThread> m_thread;
    bool m_isRunning { false };
};

} // namespace Platform
