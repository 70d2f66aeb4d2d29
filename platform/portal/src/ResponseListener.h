#pragma once

#include <Platform/DesktopPortal.h>

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace Platform::DesktopPortal {

// Waits for one Request object's Response and hands it on once, then goes.
// A child of the caller's context, so it ends with it.
class ResponseListener final : public QObject {
    Q_OBJECT

public:
    ResponseListener(QDBusConnection bus, QObject* context, std::function<void(Response)> done);

    // Listens on `path` (also when the portal answered another path than
    // the one we predicted: portals older than 0.9 did).
    bool listen(const QString& path);
    // The call failed: the error goes to `done`, and the listener goes.
    void fail(const QString& message);

public slots:
    void onResponse(uint code, const QVariantMap& results);

private:
    void finish(Response response);

    QDBusConnection m_bus;
    std::function<void(Response)> m_done;
    QStringList m_paths;
    bool m_isDone { false };
};

} // namespace Platform::DesktopPortal
