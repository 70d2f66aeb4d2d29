#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace Platform {

// Which window is active in KDE Plasma's Wayland session, where KWin offers
// no foreign-toplevel list: a small script, loaded into KWin through its
// scripting interface (org.kde.KWin /Scripting), reports every activation
// back over the session bus with the window's desktop file name, its
// resource class and its process. The answers have the shape of
// ForeignToplevelTracker's, so the workspace treats both alike.
//
// Only KWin may report: a call from any other connection than the one that
// owns org.kde.KWin is refused and changes nothing. The script is unloaded
// again when the tracker is destroyed; one left behind by a program that
// crashed is unloaded before the new one is loaded.
//
// Main thread only: made, asked and destroyed there, as is the bus
// connection it is given (a connection of its own, so that the script
// calls back its unique name and nothing else on it). Errors from KWin
// while opening mean no tracker.
class KWinActiveWindowTracker final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvan.Tolvan.KWinWindows")

public:
    static constexpr const char* kService = "org.kde.KWin";
    static constexpr const char* kPluginName = "app.tolvan.Tolvan.front-window";
    static constexpr const char* kObjectPath = "/app/tolvan/Tolvan/KWinWindows";

    struct ActiveWindow {
        // The desktop file name, else the resource class; empty when the
        // window names neither.
        QString appId;
        qint64 processIdentifier { 0 };
        bool operator==(const ActiveWindow&) const = default;
    };

    // Nothing when no KWin answers on the bus or it refuses the script. The
    // script is written into `scriptFolder` (a private folder).
    static std::unique_ptr<KWinActiveWindowTracker> open(QDBusConnection bus, const QString& scriptFolder);

    ~KWinActiveWindowTracker() override;
    KWinActiveWindowTracker(const KWinActiveWindowTracker&) = delete;
    KWinActiveWindowTracker& operator=(const KWinActiveWindowTracker&) = delete;

    // The active window; nothing when none is (the desktop has the focus)
    // or KWin has not reported yet.
    std::optional<ActiveWindow> activeWindow() const { return m_active; }
    std::optional<QString> activeAppId() const;
    // The last window activated that is not one of this process's own, and
    // when that was; nothing before the first.
    std::optional<QString> lastForeignAppId() const { return m_lastForeignAppId; }
    std::chrono::steady_clock::time_point lastForeignActivation() const { return m_lastForeignActivation; }

    // `listener` runs on the main thread after the active window changed.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int id);

    // What KWin runs: reports each activation to `service` at kObjectPath.
    static QString scriptText(const QString& service);

public Q_SLOTS:
    // Called by the script; the process identifier comes as text, as
    // every KWin version passes it the same way.
    Q_SCRIPTABLE void Activated(const QString& desktopFileName, const QString& resourceClass,
        const QString& processIdentifier, const QDBusMessage& message);

private:
    explicit KWinActiveWindowTracker(QDBusConnection bus);
    bool load(const QString& scriptFolder);
    void unload();
    void take(std::optional<ActiveWindow> window);

    QDBusConnection m_bus;
    QString m_kwinOwner;
    QDBusServiceWatcher* m_watcher { nullptr };
    bool m_isLoaded { false };
    std::optional<ActiveWindow> m_active;
    std::optional<QString> m_lastForeignAppId;
    std::chrono::steady_clock::time_point m_lastForeignActivation {};
    std::map<int, std::function<void()>> m_changeListeners;
    int m_nextChangeListener { 0 };
};

} // namespace Platform
