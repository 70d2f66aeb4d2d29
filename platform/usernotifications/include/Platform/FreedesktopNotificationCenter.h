#pragma once

#include <Platform/DispatchQueue.h>
#include <Platform/Scheduler.h>
#include <Platform/UserNotificationCenter.h>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace Platform {

class NotificationStore;
struct PendingEntry;
struct DeliveredEntry;

// Tolvan's own notification centre over the desktop's notification server
// (org.freedesktop.Notifications). The server only shows notifications and
// reports clicks and closes; scheduling, the pending and delivered lists and
// authorisation are kept here, in a store file that outlives the process.
//
// Thread: main only; every completion and delegate call comes on the main
// queue. D-Bus calls are asynchronous, so a hung server never blocks. A
// server that fails a call loses that one notification's display (logged with
// its id, never its text); "delivered" then still lists it.
// Authorisation: authorized while the server name has an owner or can be
// activated, else notDetermined; never denied (Linux asks no consent).
class FreedesktopNotificationCenter final : public QObject, public UserNotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.freedesktop.Notifications";

    struct Options {
        // Default: the session bus, opened only when no connection is given.
        std::optional<QDBusConnection> connection;
        QString storePath;
        DispatchQueue* mainQueue = nullptr;  // default: the main queue
        Scheduler* scheduler = nullptr;      // default: the main scheduler
        const Clock* clock = nullptr;        // default: the system clock
        // Whether one of Tolvan's windows is active; then the delegate decides.
        std::function<bool()> isApplicationActive;
        // The title of the action that opens the notification.
        QString defaultActionTitle = QStringLiteral("Open");
    };

    explicit FreedesktopNotificationCenter(Options options);
    ~FreedesktopNotificationCenter() override;

    // Delivers every pending notification whose time has passed, oldest
    // first; called at start for what fell due while Tolvan was not running.
    void deliverDue();
    // Blocks until the store holds every change so far (tests, shut-down).
    void flushStore();

    // UserNotificationCenter
    void notificationSettings(std::function<void(NotificationSettings)> completion) override;
    void requestAuthorization(std::uint64_t options, std::function<void(Result<bool>)> completion) override;
    void add(NotificationRequest request, std::function<void(Status)> completion) override;
    void pendingRequests(std::function<void(std::vector<NotificationRequest>)> completion) override;
    void deliveredNotifications(std::function<void(std::vector<DeliveredNotification>)> completion) override;
    void removePendingRequests(const std::vector<std::string>& identifiers) override;
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;
    void setNotificationCategories(std::vector<NotificationCategory> categories) override;
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override;
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const override;

private slots:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct State;

    void probeServer();
    int currentStatus() const;
    void whenProbed(std::function<void()> action);
    std::optional<Date> fireDate(const NotificationTrigger& trigger) const;
    void armTimer();
    void deliver(PendingEntry entry);
    void show(const NotificationRequest& request, std::uint64_t presentationOptions);
    void withCapabilities(std::function<void(const std::optional<QStringList>&)> action);
    void sendNotify(const NotificationRequest& request, std::uint64_t presentationOptions, bool bodyMarkup);
    QStringList actionList(const std::string& categoryIdentifier) const;
    void save();
    void saveNow();
    DeliveredEntry* findDelivered(std::uint32_t serverId);

    QDBusConnection& connection() { return *m_options.connection; }

    Options m_options;
    std::unique_ptr<State> m_state;
    std::unique_ptr<NotificationStore> m_store;
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace Platform
