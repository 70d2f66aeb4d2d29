#pragma once

#include <Platform/DispatchQueue.h>
#include <Platform/UserNotificationCenter.h>

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform {

struct PendingEntry {
    NotificationRequest request;
    Date fireDate;
};

struct DeliveredEntry {
    DeliveredNotification notification;
    // The server's id for this run only; absent for entries of an earlier run.
    std::optional<std::uint32_t> serverId;
};

struct NotificationStoreContents {
    std::vector<PendingEntry> pending;
    std::vector<DeliveredEntry> delivered;
};

// The centre's pending and delivered notifications in one JSON file (0600 in
// a 0700 folder). Reads once, bounded in size; a file that does not read is
// moved aside. Writes are whole-file and atomic on a serial queue of their
// own; `save` called many times before the queue runs writes once, with the
// latest contents. Any thread. A failed write is logged (never its content)
// and the next save tries again.
class NotificationStore {
public:
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    explicit NotificationStore(QString path);
    ~NotificationStore();

    const QString& path() const { return m_path; }
    NotificationStoreContents load();
    void save(NotificationStoreContents contents);
    // Blocks until every save so far is on disk.
    void flush();

private:
    void writeLatest();

    QString m_path;
    std::mutex m_mutex;
    std::optional<NotificationStoreContents> m_latest;
    std::unique_ptr<DispatchQueue> m_queue;
};

// Where the store lives: $XDG_DATA_HOME/Tolvan/Notifications.json.
QString defaultNotificationStorePath();

// The stored form of one request, also used by the tests of the store.
QByteArray encodeNotificationStore(const NotificationStoreContents& contents);
std::optional<NotificationStoreContents> decodeNotificationStore(const QByteArray& bytes);

} // namespace Platform
