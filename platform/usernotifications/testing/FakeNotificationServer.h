#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace Platform::Testing {

// A notification server for tests, exported on a bus connection of the
// test's own: it records what it is asked and answers GetCapabilities as
// told. Ids start at 101 and count up. Main thread.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    QStringList capabilities { "body", "actions" };
    std::vector<Shown> shown;
    std::vector<uint> closed;
    int capabilityCalls { 0 };

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
};

} // namespace Platform::Testing
