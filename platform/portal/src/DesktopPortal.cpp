#include <Platform/DesktopPortal.h>

#include "ResponseListener.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <atomic>

namespace Platform::DesktopPortal {

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<ShortcutList>();
        return true;
    }();
    (void)registered;
}

ShortcutList shortcutsFrom(const QVariant& value)
{
    registerTypes();
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // Anything but a(sa{sv}) is no list of shortcuts: reading it as one
        // would take garbage for ids.
        if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
            return {};
        return qdbus_cast<ShortcutList>(argument);
    }
    if (value.canConvert<ShortcutList>())
        return value.value<ShortcutList>();
    return {};
}

QString newToken()
{
    static std::atomic<unsigned> next { 1 };
    return QStringLiteral("tolvan_%1").arg(next++);
}

namespace {

QString senderElement(const QDBusConnection& bus)
{
    QString sender = bus.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    return sender.replace(u'.', u'_');
}

} // namespace

QString requestPath(const QDBusConnection& bus, const QString& token)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderElement(bus), token);
}

QString sessionPath(const QDBusConnection& bus, const QString& token)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2").arg(senderElement(bus), token);
}

ResponseListener::ResponseListener(QDBusConnection bus, QObject* context, std::function<void(Response)> done)
    : QObject(context)
    , m_bus(std::move(bus))
    , m_done(std::move(done))
{
}

bool ResponseListener::listen(const QString& path)
{
    if (m_paths.contains(path))
        return true;
    m_paths.push_back(path);
    return m_bus.connect(QString::fromLatin1(kService), path, QString::fromLatin1(kRequestInterface),
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void ResponseListener::fail(const QString& message)
{
    Response response;
    response.error = message;
    finish(std::move(response));
}

void ResponseListener::onResponse(uint code, const QVariantMap& results)
{
    Response response;
    response.code = code <= 2 ? static_cast<ResponseCode>(code) : ResponseCode::Other;
    response.results = results;
    finish(std::move(response));
}

void ResponseListener::finish(Response response)
{
    if (std::exchange(m_isDone, true))
        return;
    for (const QString& path : m_paths) {
        m_bus.disconnect(QString::fromLatin1(kService), path, QString::fromLatin1(kRequestInterface),
            QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    }
    // Handed on from the event loop: the listener may be inside a bus
    // callback, and `done` may well start the next call.
    QMetaObject::invokeMethod(
        this,
        [this, response = std::move(response)]() mutable {
            auto done = std::move(m_done);
            deleteLater();
            if (done)
                done(std::move(response));
        },
        Qt::QueuedConnection);
}

void callWithResponse(QDBusConnection bus, const QString& interface, const QString& method, QVariantList arguments,
    QVariantMap options, QObject* context, std::function<void(Response)> done)
{
    registerTypes();
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    auto* listener = new ResponseListener(bus, context, std::move(done));
    if (!listener->listen(requestPath(bus, token))) {
        listener->fail(QStringLiteral("Could not listen for the portal's answer"));
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
        QString::fromLatin1(kObjectPath), interface, method);
    arguments.push_back(options);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), listener);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener, [listener](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            listener->fail(reply.error().message());
            return;
        }
        listener->listen(reply.value().path());
    });
}

std::optional<unsigned> interfaceVersion(QDBusConnection bus, const QString& interface, int timeoutMs)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({ interface, QStringLiteral("version") });
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().front().value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned version = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return version;
}

void closeSession(QDBusConnection bus, const QString& sessionHandle)
{
    if (sessionHandle.isEmpty())
        return;
    bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(kService), sessionHandle,
        QString::fromLatin1(kSessionInterface), QStringLiteral("Close")));
}

} // namespace Platform::DesktopPortal
