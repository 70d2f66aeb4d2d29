#pragma once

#include <Platform/CloudContainer.h>
#include <Platform/LocalCloudServer.h>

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

// Lives on the registration's thread: hears the bus signal, or polls the
// file's data_version when the bus is not there.
class LocalCloudNoticeReceiver : public QObject {
    Q_OBJECT
public:
    LocalCloudNoticeReceiver(std::shared_ptr<LocalCloudServer> server, QString device, bool useSessionBus,
        std::chrono::milliseconds pollInterval, std::function<void()> onChange,
        std::function<void(const CloudError&)> onFailure);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

private Q_SLOTS:
    void changed(const QString& server, const QString& zone, const QString& device);
    void poll();

private:
    std::shared_ptr<LocalCloudServer> m_server;
    QString m_device;
    bool m_useSessionBus;
    std::chrono::milliseconds m_pollInterval;
    std::function<void()> m_onChange;
    std::function<void(const CloudError&)> m_onFailure;
    QString m_connectionName;
    QTimer* m_timer { nullptr };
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
