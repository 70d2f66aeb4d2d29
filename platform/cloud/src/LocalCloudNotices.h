#pragma once

#include <Platform/CloudContainer.h>
#include <Platform/LocalCloudServer.h>

#include <QFileSystemWatcher>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

inline constexpr char kLocalCloudNoticePath[] = "/app/tolvan/LocalCloud";
inline constexpr char kLocalCloudNoticeInterface[] = "app.tolvan.Tolvan.LocalCloud";
inline constexpr char kLocalCloudNoticeName[] = "Changed";

// Sends the Changed signal for a commit; a no-op without a session bus.
void sendLocalCloudNotice(const QString& serverID, const QString& zone, const QString& device);

// Lives on the registration's thread: hears the bus signal, and watches a
// server file for commits of processes the signal cannot come from (another
// session bus: another login of the same user), checking its data_version
// when the file or its log changes. Without either, it polls data_version.
class LocalCloudNoticeReceiver : public QObject {
    Q_OBJECT
public:
    LocalCloudNoticeReceiver(std::shared_ptr<LocalCloudServer> server, QString device, bool useSessionBus,
        std::chrono::milliseconds pollInterval, std::function<void()> onChange,
        std::function<void(const CloudError&)> onFailure);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    // How long a change of the file waits before data_version is read: a
    // burst of writes is one check, and a commit whose signal came over the
    // bus is checked after the signal, which makes it known already.
    static constexpr std::chrono::milliseconds kFileCheckDelay { 250 };

private Q_SLOTS:
    void changed(const QString& server, const QString& zone, const QString& device);
    void poll();
    void serverFileChanged();

private:
    // Watches the file, its write-ahead log and their folder (where a file
    // moved aside or made anew shows); false when the file cannot be watched.
    bool watchServerFile();
    void rewatchServerFile();

    std::shared_ptr<LocalCloudServer> m_server;
    QString m_device;
    bool m_useSessionBus;
    std::chrono::milliseconds m_pollInterval;
    std::function<void()> m_onChange;
    std::function<void(const CloudError&)> m_onFailure;
    QString m_connectionName;
    QTimer* m_timer { nullptr };
    QFileSystemWatcher* m_watcher { nullptr };
    QTimer* m_fileCheck { nullptr };
    std::int64_t m_dataVersion { -1 };
    bool m_connected { false };
};

// Owns the receiver and its thread; stops both when destroyed, after which no
// callback runs.
class LocalCloudNotificationRegistration final : public CloudNotificationRegistration {
public:
    explicit LocalCloudNotificationRegistration(LocalCloudNoticeReceiver* receiver);
    ~LocalCloudNotificationRegistration() override;

private:
    QThread m_thread;
    LocalCloudNoticeReceiver* m_receiver;
};

} // namespace Platform
