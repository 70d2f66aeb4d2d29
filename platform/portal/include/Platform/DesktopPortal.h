#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusArgument;

namespace Platform::DesktopPortal {

// Where the desktop's portals answer on the session bus.
inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
inline constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
inline constexpr const char* kGlobalShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr const char* kRemoteDesktopInterface = "org.freedesktop.portal.RemoteDesktop";

// What a Request object's Response says: 0 the call went through, 1 the user
// said no (closed the dialog), 2 it ended another way.
enum class ResponseCode : unsigned {
    Success = 0,
    Cancelled = 1,
    Other = 2,
};

// One shortcut of the global-shortcuts portal: its id and its vardict
// ("description", "preferred_trigger"; in answers "trigger_description").
struct Shortcut {
    QString id;
    QVariantMap properties;
    bool operator==(const Shortcut&) const = default;
};
using ShortcutList = QList<Shortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut);

// Registers the types above with the bus layer; any number of times.
void registerTypes();

// The shortcuts held in a results entry (a variant of a(sa{sv})).
ShortcutList shortcutsFrom(const QVariant& value);

// A token unique within this process, fit as the last element of an object
// path ("tolvan_3").
QString newToken();

// The path of the Request (or Session) object the portal makes for our
// `token`: /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER being
// our unique name without ":" and with "." as "_".
QString requestPath(const QDBusConnection& bus, const QString& token);
QString sessionPath(const QDBusConnection& bus, const QString& token);

// The answer to one portal call that replies through a Request object.
struct Response {
    // Set when the call itself failed (no portal, bad arguments): the bus
    // error's message. `code` and `results` are then meaningless.
    std::optional<QString> error;
    ResponseCode code { ResponseCode::Other };
    QVariantMap results;

    bool isSuccess() const { return !error && code == ResponseCode::Success; }
};

// Calls `method` of `interface` on the portal with `arguments` followed by
// `options` (given a fresh "handle_token"), and hands the Request's Response
// to `done` once, on the thread of `context`, never inside the call. Nothing
// runs once `context` is gone. The Response is listened for before the call
// is made, so a fast portal cannot answer unheard.
void callWithResponse(QDBusConnection bus, const QString& interface, const QString& method, QVariantList arguments,
    QVariantMap options, QObject* context, std::function<void(Response)> done);

// The portal interface's "version" property; nothing when the portal or the
// interface is missing. Blocks for at most `timeoutMs`.
std::optional<unsigned> interfaceVersion(QDBusConnection bus, const QString& interface, int timeoutMs = 2000);

// Ends a portal session (its Close method); nothing when the path is empty.
void closeSession(QDBusConnection bus, const QString& sessionHandle);

} // namespace Platform::DesktopPortal

Q_DECLARE_METATYPE(Platform::DesktopPortal::Shortcut)
Q_DECLARE_METATYPE(Platform::DesktopPortal::ShortcutList)
