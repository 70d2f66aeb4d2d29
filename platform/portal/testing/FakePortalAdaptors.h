#pragma once

#include "FakeDesktopPortal.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <mutex>

namespace Platform {

// What the fake portal's thread and the test share; guarded by `mutex`.
struct FakeDesktopPortal::State {
    mutable std::mutex mutex;
    Options options;
    bool refuseBinding { false };
    struct Trigger {
        QString description;
        bool omit { false };
    };
    std::map<QString, Trigger> triggers;
    std::vector<DesktopPortal::ShortcutList> bindCalls;
    // The last bound shortcut session and what it holds, by id.
    QString boundSession;
    std::map<QString, QVariantMap> boundShortcuts;
    int sessionsCreated { 0 };
    int sessionsClosed { 0 };
    int configureCalls { 0 };
    bool grant { true };
    std::vector<StartCall> startCalls;
    std::vector<Keysym> keysyms;
    QStringList issuedTokens;
    std::set<QString> usedTokens;
    std::set<QString> startedSessions;
    // Per remote-desktop session: the options of its SelectDevices.
    std::map<QString, QVariantMap> selections;
    QObject* shortcutsAdaptor { nullptr };
};

// One portal session object: counts its Close.
class FakePortalSession final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    FakePortalSession(QObject* parent, FakeDesktopPortal::State& state)
        : QDBusAbstractAdaptor(parent)
        , m_state(state)
    {
    }

public slots:
    void Close();

private:
    FakeDesktopPortal::State& m_state;
};

class FakeGlobalShortcuts final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    FakeGlobalShortcuts(QObject* parent, QDBusConnection bus, FakeDesktopPortal::State& state)
        : QDBusAbstractAdaptor(parent)
        , m_bus(std::move(bus))
        , m_state(state)
    {
    }

    uint version() const { return m_state.options.globalShortcutsVersion; }

    void activate(const QString& id);
    void changeTrigger(const QString& id, const QString& description);

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message);
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session, const Platform::DesktopPortal::ShortcutList& shortcuts,
        const QString& parentWindow, const QVariantMap& options, const QDBusMessage& message);
    void ConfigureShortcuts(const QDBusObjectPath& session, const QString& parentWindow, const QVariantMap& options,
        const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    FakeDesktopPortal::State& m_state;
};

class FakeRemoteDesktop final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)

public:
    FakeRemoteDesktop(QObject* parent, QDBusConnection bus, FakeDesktopPortal::State& state)
        : QDBusAbstractAdaptor(parent)
        , m_bus(std::move(bus))
        , m_state(state)
    {
    }

    uint version() const { return 2; }
    uint availableDeviceTypes() const { return 7; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message);
    QDBusObjectPath SelectDevices(const QDBusObjectPath& session, const QVariantMap& options, const QDBusMessage& message);
    QDBusObjectPath Start(const QDBusObjectPath& session, const QString& parentWindow, const QVariantMap& options,
        const QDBusMessage& message);
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap& options, int keysym, uint state,
        const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    FakeDesktopPortal::State& m_state;
};

} // namespace Platform
