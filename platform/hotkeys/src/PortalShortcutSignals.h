#pragma once

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace Platform {

// Receives the GlobalShortcuts portal's signals for PortalHotKeyCenter and
// hands them to its callbacks; also the context its calls' answers run in,
// so that none runs once the center is gone. Main thread.
class PortalShortcutSignals final : public QObject {
    Q_OBJECT

public:
    std::function<void(const QString& session, const QString& id)> activated;
    std::function<void(const QDBusMessage& message)> shortcutsChanged;

public slots:
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options).
    void onActivated(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || !activated)
            return;
        activated(arguments.at(0).value<QDBusObjectPath>().path(), arguments.at(1).toString());
    }
    void onShortcutsChanged(const QDBusMessage& message)
    {
        if (shortcutsChanged)
            shortcutsChanged(message);
    }
};

} // namespace Platform
