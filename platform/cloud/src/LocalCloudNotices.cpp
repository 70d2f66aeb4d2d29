#include "LocalCloudNotices.h"

#include <Platform/SystemLog.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>

namespace Platform {

void sendLocalCloudNotice(const QString& serverID, const QString& zone, const QString& device)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kLocalCloudNoticePath),
        QString::fromLatin1(kLocalCloudNoticeInterface), QString::fromLatin1(kLocalCloudNoticeName));
    signal << serverID << zone << device;
    bus.send(signal);
}

LocalCloudNoticeReceiver::LocalCloudNoticeReceiver(std::shared_ptr<LocalCloudServer> server, QString device,
    bool useSessionBus, std::chrono::milliseconds pollInterval, std::function<void()> onChange,
    std::function<void(const CloudError&)> onFailure)
    : m_server(std::move(server))
    , m_device(std::move(device))
    , m_useSessionBus(useSessionBus)
    , m_pollInterval(pollInterval)
    , m_onChange(std::move(onChange))
    , m_onFailure(std::move(onFailure))
{
}

void LocalCloudNoticeReceiver::start()
{
    if (m_useSessionBus) {
        // A bus connection of the registration's own, so that a signal this
        // process sends reaches it like any other's (devices of one process
        // share a server in tests) and unregistering drops it whole.
        m_connectionName = QStringLiteral("app.tolvan.Tolvan.LocalCloud.notices-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        m_connected = bus.isConnected()
            && bus.connect(QString(), QString::fromLatin1(kLocalCloudNoticePath),
                QString::fromLatin1(kLocalCloudNoticeInterface), QString::fromLatin1(kLocalCloudNoticeName), this,
                SLOT(changed(QString, QString, QString)));
    }
    if (m_connected)
        return;
    SystemLogger("app.tolvan.Tolvan", "LocalCloud")
        .write(LogType::Info, "Change notices come from a check of the server file, not the session bus");
    if (m_onFailure)
        m_onFailure(makeCloudError(CloudErrorCode::NetworkUnavailable, "no session bus"));
    if (auto version = m_server->dataVersion())
        m_dataVersion = *version;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_pollInterval);
    connect(m_timer, &QTimer::timeout, this, &LocalCloudNoticeReceiver::poll);
    m_timer->start();
}

void LocalCloudNoticeReceiver::stop()
{
    if (m_connected) {
        QDBusConnection(m_connectionName)
            .disconnect(QString(), QString::fromLatin1(kLocalCloudNoticePath),
                QString::fromLatin1(kLocalCloudNoticeInterface), QString::fromLatin1(kLocalCloudNoticeName), this,
                SLOT(changed(QString, QString, QString)));
        m_connected = false;
    }
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_timer)
        m_timer->stop();
    m_onChange = nullptr;
}

void LocalCloudNoticeReceiver::changed(const QString& server, const QString&, const QString& device)
{
    if (server != m_server->serverID() || device == m_device || !m_onChange)
        return;
    m_onChange();
}

void LocalCloudNoticeReceiver::poll()
{
    auto version = m_server->dataVersion();
    if (!version || *version == m_dataVersion)
        return;
    m_dataVersion = *version;
    if (m_onChange)
        m_onChange();
}

LocalCloudNotificationRegistration::LocalCloudNotificationRegistration(LocalCloudNoticeReceiver* receiver)
    : m_receiver(receiver)
{
    m_thread.setObjectName(QStringLiteral("app.tolvan.Tolvan.LocalCloud.notices"));
    m_receiver->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_receiver, "start", Qt::BlockingQueuedConnection);
}

LocalCloudNotificationRegistration::~LocalCloudNotificationRegistration()
{
    QMetaObject::invokeMethod(m_receiver, "stop", Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_receiver;
}

} // namespace Platform
