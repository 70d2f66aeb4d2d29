#include "LocalCloudNotices.h"

#include <Platform/SystemLog.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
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
    // Commits before the registration are no news.
    if (auto version = m_server->dataVersion())
        m_dataVersion = *version;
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
    // The signal reaches only the processes of this session bus; another
    // login of the same user, on a bus of its own, shares the file but never
    // hears it. An in-memory server lives in this process alone.
    const bool watching = !m_server->isMemory() && watchServerFile();
    SystemLogger log("app.tolvan.Tolvan", "LocalCloud");
    if (!m_connected) {
        log.write(LogType::Info, "Change notices come from a check of the server file, not the session bus");
        if (m_onFailure)
            m_onFailure(makeCloudError(CloudErrorCode::NetworkUnavailable, "no session bus"));
    }
    if (watching || (m_connected && m_server->isMemory()))
        return;
    if (m_connected)
        log.write(LogType::Info, "The server file cannot be watched: it is checked every "
                + std::to_string(m_pollInterval.count()) + " ms");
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
    if (m_fileCheck)
        m_fileCheck->stop();
    delete m_watcher;
    m_watcher = nullptr;
    m_onChange = nullptr;
}

void LocalCloudNoticeReceiver::changed(const QString& server, const QString&, const QString& device)
{
    if (server != m_server->serverID() || device == m_device || !m_onChange)
        return;
    m_onChange();
    // The commit the signal announced is known now: the file's check that
    // its write set off stays quiet. A commit of a device of this process
    // leaves data_version as it was; it is heard by its signal alone.
    if (m_watcher)
        if (auto version = m_server->dataVersion())
            m_dataVersion = *version;
}

bool LocalCloudNoticeReceiver::watchServerFile()
{
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &LocalCloudNoticeReceiver::serverFileChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        rewatchServerFile();
        serverFileChanged();
    });
    const QString path = m_server->canonicalPath();
    if (!m_watcher->addPath(QFileInfo(path).absolutePath()) || !m_watcher->addPath(path)) {
        delete m_watcher;
        m_watcher = nullptr;
        return false;
    }
    // Commits are written to the log; the file itself changes when the log
    // is copied back into it. A log still missing shows in the folder.
    m_watcher->addPath(path + QStringLiteral("-wal"));
    m_fileCheck = new QTimer(this);
    m_fileCheck->setSingleShot(true);
    m_fileCheck->setInterval(kFileCheckDelay);
    connect(m_fileCheck, &QTimer::timeout, this, &LocalCloudNoticeReceiver::poll);
    return true;
}

void LocalCloudNoticeReceiver::rewatchServerFile()
{
    // A watch follows the file it was made on: after a move aside, or a
    // log removed and made again, it is made again on what is at the path.
    const QString path = m_server->canonicalPath();
    for (const QString& file : { path, path + QStringLiteral("-wal") }) {
        m_watcher->removePath(file);
        if (QFileInfo::exists(file))
            m_watcher->addPath(file);
    }
}

void LocalCloudNoticeReceiver::serverFileChanged()
{
    if (m_fileCheck && !m_fileCheck->isActive())
        m_fileCheck->start();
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
