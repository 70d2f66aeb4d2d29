/*
 * Keeps the pending and delivered notifications in one JSON file and reads them back at start.
 * Encoding and decoding are plain functions, and decoding accepts a file whole or not at all.
 * Saving puts the newest snapshot into a slot guarded by a mutex, and a serial queue writes it, so
 * the calling thread does no file work and a burst of saves can end in a single write. flush()
 * waits for that queue and also runs on destruction.
 */
#include "NotificationStore.h"

#include <Platform/SystemLog.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cmath>

namespace Platform {

namespace {

const SystemLogger& logger()
{
    static const SystemLogger instance("UserNotifications", "Store");
    return instance;
}

// Each kind of trigger is told apart by its key: "interval", "components" or "push". No trigger is
// written as an explicit null, because readTrigger() rejects a missing value.
QJsonValue triggerJson(const std::optional<NotificationTrigger>& trigger)
{
    if (!trigger)
        return QJsonValue::Null;
    if (const auto* interval = std::get_if<TimeIntervalTrigger>(&*trigger))
        return QJsonObject { { "interval", interval->interval } };
    if (const auto* calendar = std::get_if<CalendarTrigger>(&*trigger)) {
        const auto& c = calendar->components;
        // The order from year to second is the only meaning these six numbers have; readTrigger()
        // takes them by position.
        return QJsonObject { { "components", QJsonArray { c.year, c.month, c.day, c.hour, c.minute, c.second } } };
    }
    return QJsonObject { { "push", true } };
}

QJsonObject requestJson(const NotificationRequest& request)
{
    const auto& content = request.content;
    QJsonObject object {
        { "identifier", QString::fromStdString(request.identifier) },
        { "title", QString::fromStdString(content.title) },
        { "subtitle", QString::fromStdString(content.subtitle) },
        { "body", QString::fromStdString(content.body) },
        { "categoryIdentifier", QString::fromStdString(content.categoryIdentifier) },
        { "trigger", triggerJson(request.trigger) },
    };
    // JSON numbers are doubles here: a 64-bit badge goes as text to stay exact.
    if (content.badge)
        object["badge"] = QString::number(*content.badge);
    if (content.sound)
        object["sound"] = content.sound == NotificationSound::defaultCritical ? "critical" : "default";
    // A binary property list is not text, so it goes in as Base64. If it cannot be encoded, the
    // key is left out and the rest of the request is still stored.
    if (auto userInfo = writeBinaryPropertyList(PropertyList(content.userInfo)))
        object["userInfo"] = QString::fromLatin1(userInfo->toBase64());
    return object;
}

// An empty result can mean "no trigger" or "unreadable"; `ok` tells them apart. It is only ever
// set to false here, so the caller must start it at true.
std::optional<NotificationTrigger> readTrigger(const QJsonValue& value, bool& ok)
{
    if (value.isNull())
        return std::nullopt;
    // A missing or wrongly typed value becomes an empty object, matches no key below and ends as
    // unreadable.
    const QJsonObject object = value.toObject();
    if (object.contains("interval") && object["interval"].isDouble())
        return TimeIntervalTrigger { object["interval"].toDouble(), false };
    if (object.contains("components")) {
        const QJsonArray c = object["components"].toArray();
        if (c.size() != 6) {
            ok = false;
            return std::nullopt;
        }
        return CalendarTrigger { { c[0].toInt(), c[1].toInt(), c[2].toInt(), c[3].toInt(), c[4].toInt(), c[5].toInt() },
            false };
    }
    if (object.contains("push"))
        return PushTrigger {};
    ok = false;
    return std::nullopt;
}

// Identifier, title and body must be strings, or the request is refused. A missing subtitle or
// category reads as empty text.
std::optional<NotificationRequest> readRequest(const QJsonObject& object)
{
    if (!object["identifier"].isString() || !object["title"].isString() || !object["body"].isString())
        return std::nullopt;
    NotificationRequest request;
    request.identifier = object["identifier"].toString().toStdString();
    auto& content = request.content;
    content.title = object["title"].toString().toStdString();
    content.subtitle = object["subtitle"].toString().toStdString();
    content.body = object["body"].toString().toStdString();
    content.categoryIdentifier = object["categoryIdentifier"].toString().toStdString();
    if (object.contains("badge")) {
        bool parsed = false;
        // A badge stored as a JSON number reads as empty text here and fails, so nothing is taken
        // from a value that may have been rounded: 9007199254740993 would become 9007199254740992
        // as a double.
        content.badge = object["badge"].toString().toULongLong(&parsed);
        if (!parsed)
            return std::nullopt;
    }
    if (object.contains("sound"))
        content.sound = object["sound"].toString() == "critical" ? NotificationSound::defaultCritical
                                                                 : NotificationSound::defaultSound;
    if (object.contains("userInfo")) {
        // Aborting on a stray character refuses the request; the default mode would skip it and
        // yield different bytes.
        auto bytes = QByteArray::fromBase64Encoding(object["userInfo"].toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        auto userInfo = readBinaryPropertyList(*bytes);
        if (!userInfo || !userInfo->get<PropertyListDictionary>())
            return std::nullopt;
        content.userInfo = *userInfo->get<PropertyListDictionary>();
    }
    bool ok = true;
    request.trigger = readTrigger(object["trigger"], ok);
    if (!ok)
        return std::nullopt;
    return request;
}

bool makePrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // mkpath() leaves the mode to the process's umask and accepts a folder that already exists, so
    // the mode is set afterwards in both cases.
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

} // namespace

// Server ids are left out, as they mean something only to the server that gave them.
QByteArray encodeNotificationStore(const NotificationStoreContents& contents)
{
    QJsonArray pending;
    for (const auto& entry : contents.pending) {
        QJsonObject object { { "request", requestJson(entry.request) },
            { "fireDate", entry.fireDate.secondsSinceReferenceDate } };
        pending.append(object);
    }
    QJsonArray delivered;
    for (const auto& entry : contents.delivered) {
        QJsonObject object { { "request", requestJson(entry.notification.request) },
            { "date", entry.notification.date.secondsSinceReferenceDate } };
        delivered.append(object);
    }
    return QJsonDocument(QJsonObject { { "version", 1 }, { "pending", pending }, { "delivered", delivered } })
        .toJson(QJsonDocument::Compact);
}

// One bad entry rejects the whole file, so load() sets it aside and does not quietly lose that
// entry at the next save. A missing version reads as 0 and is refused; a missing list reads as
// empty.
std::optional<NotificationStoreContents> decodeNotificationStore(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document["version"].toInt() != 1)
        return std::nullopt;
    NotificationStoreContents contents;
    for (const auto& item : document["pending"].toArray()) {
        const QJsonObject value = item.toObject();
        auto request = readRequest(value["request"].toObject());
        if (!request || !value["fireDate"].isDouble())
            return std::nullopt;
        contents.pending.push_back({ std::move(*request), Date { value["fireDate"].toDouble() } });
    }
    for (const auto& item : document["delivered"].toArray()) {
        const QJsonObject value = item.toObject();
        auto request = readRequest(value["request"].toObject());
        if (!request || !value["date"].isDouble())
            return std::nullopt;
        contents.delivered.push_back({ { std::move(*request), Date { value["date"].toDouble() } }, std::nullopt });
    }
    return contents;
}

// The XDG rules call for an absolute path, so a relative value such as "data" is ignored and
// .local/share in the home folder is used.
QString defaultNotificationStorePath()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + "/.local/share";
    return dataHome + "/Tolvan/Notifications.json";
}

NotificationStore::NotificationStore(QString path)
    : m_path(std::move(path))
    , m_queue(makeSerialQueue(queueLabel("notifications.store"), QueuePriority::Utility))
{
}

// Queued writes hold a bare `this`, so they must finish before the members go away.
NotificationStore::~NotificationStore() { flush(); }

// A missing file is a normal first start and gives empty lists without a log line. A file that is
// too large, cannot be opened or does not decode is renamed and logged.
NotificationStoreContents NotificationStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    std::optional<NotificationStoreContents> contents;
    // The size is checked before opening, so an oversized file is not read into memory.
    if (file.size() <= kMaxFileSize && file.open(QIODevice::ReadOnly))
        contents = decodeNotificationStore(file.read(kMaxFileSize + 1));
    file.close();
    if (contents)
        return std::move(*contents);
    // Kept for whoever wants to look; the centre starts empty rather than
    // refusing to start.
    const QString aside = m_path + ".unreadable-" + QString::number(QDateTime::currentSecsSinceEpoch());
    const bool moved = QFile::rename(m_path, aside);
    logger().write(LogType::Error,
        std::string("The notification store did not read (") + std::to_string(file.size())
            + " bytes); moved aside: " + (moved ? "yes" : "no"));
    return {};
}

// If three calls come before the queue runs, the first posts a write and the other two just
// replace the snapshot; the one write stores the third.
void NotificationStore::save(NotificationStoreContents contents)
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        // A filled slot means that a write is already posted and will pick up whatever is there
        // when it runs.
        post = !m_latest;
        m_latest = std::move(contents);
    }
    if (post)
        m_queue->async([this] { writeLatest(); });
}

void NotificationStore::flush()
{
    // The queue is serial, so this empty block runs only after the writes posted before it.
    m_queue->sync([] { });
}

void NotificationStore::writeLatest()
{
    std::optional<NotificationStoreContents> contents;
    {
        std::lock_guard lock(m_mutex);
        // Emptying the slot under the lock makes the next save() post a new write. Encoding and
        // file work follow outside the lock and do not hold up save().
        contents.swap(m_latest);
    }
    if (!contents)
        return;
    const QByteArray bytes = encodeNotificationStore(*contents);
    const QString folder = QFileInfo(m_path).absolutePath();
    // Writes to a temporary file that replaces the old one on commit(); if an earlier step fails,
    // the previous store stays as it was.
    QSaveFile file(m_path);
    // The order matters: the folder must exist before opening, the handle is valid only once open,
    // and the mode is narrowed before any content is written. A short write stops the chain before
    // commit().
    const bool written = makePrivateFolder(folder) && file.open(QIODevice::WriteOnly)
        && ::fchmod(file.handle(), 0600) == 0 && file.write(bytes) == bytes.size() && file.commit();
    if (!written)
        logger().write(LogType::Error,
            "The notification store could not be written (" + std::to_string(bytes.size()) + " bytes)");
}

} // namespace Platform
