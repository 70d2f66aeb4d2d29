#include "PortalHotKeyCenter.h"

#include <Platform/DesktopPortal.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

namespace Platform {

namespace {

namespace Portal = DesktopPortal;

// Keys that type no character, by virtual key code, with their keysym names.
struct NamedKey {
    std::int64_t keyCode;
    const char* keysym;
};
constexpr std::array kNamedKeys {
    NamedKey { 36, "Return" }, NamedKey { 48, "Tab" }, NamedKey { 49, "space" }, NamedKey { 51, "BackSpace" },
    NamedKey { 53, "Escape" }, NamedKey { 114, "Insert" }, NamedKey { 115, "Home" }, NamedKey { 116, "Page_Up" },
    NamedKey { 117, "Delete" }, NamedKey { 119, "End" }, NamedKey { 121, "Page_Down" }, NamedKey { 123, "Left" },
    NamedKey { 124, "Right" }, NamedKey { 125, "Down" }, NamedKey { 126, "Up" }, NamedKey { 122, "F1" },
    NamedKey { 120, "F2" }, NamedKey { 99, "F3" }, NamedKey { 118, "F4" }, NamedKey { 96, "F5" },
    NamedKey { 97, "F6" }, NamedKey { 98, "F7" }, NamedKey { 100, "F8" }, NamedKey { 101, "F9" },
    NamedKey { 109, "F10" }, NamedKey { 103, "F11" }, NamedKey { 111, "F12" },
};

QString keysymName(std::int64_t keyCode, const HotKeyCenter* keymap)
{
    for (const NamedKey& key : kNamedKeys) {
        if (key.keyCode == keyCode)
            return QString::fromLatin1(key.keysym);
    }
    if (!keymap)
        return {};
    const QString characters = keymap->keyCharacters(keyCode).toLower();
    const QList<uint> codePoints = characters.toUcs4();
    if (codePoints.size() != 1)
        return {};
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(codePoints.front());
    if (keysym == XKB_KEY_NoSymbol)
        return {};
    std::array<char, 64> name {};
    if (xkb_keysym_get_name(keysym, name.data(), name.size()) <= 0)
        return {};
    return QString::fromLatin1(name.data());
}

QString generatedID(HotKey identity)
{
    return QStringLiteral("hotkey-%1-%2").arg(identity.keyCode).arg(identity.modifierFlags);
}

} // namespace

Result<std::unique_ptr<HotKeyCenter>> makePortalHotKeyCenter(QDBusConnection bus, std::unique_ptr<HotKeyCenter> keymap)
{
    const std::optional<unsigned> version
        = Portal::interfaceVersion(bus, QString::fromLatin1(Portal::kGlobalShortcutsInterface));
    if (!version)
        return Error { HotKeyErrorCode::Unavailable, "The desktop offers no GlobalShortcuts portal" };
    return std::unique_ptr<HotKeyCenter>(new PortalHotKeyCenter(std::move(bus), *version, std::move(keymap)));
}

PortalHotKeyCenter::PortalHotKeyCenter(QDBusConnection bus, unsigned version, std::unique_ptr<HotKeyCenter> keymap)
    : m_bus(std::move(bus))
    , m_signals(std::make_unique<PortalShortcutSignals>())
    , m_version(version)
    , m_keymap(std::move(keymap))
{
    Portal::registerTypes();
    m_signals->activated = [this](const QString& session, const QString& id) { activated(session, id); };
    m_signals->shortcutsChanged = [this](const QDBusMessage& message) { shortcutsChanged(message); };
    const QString service = QString::fromLatin1(Portal::kService);
    const QString path = QString::fromLatin1(Portal::kObjectPath);
    const QString interface = QString::fromLatin1(Portal::kGlobalShortcutsInterface);
    m_bus.connect(service, path, interface, QStringLiteral("Activated"), m_signals.get(),
        SLOT(onActivated(QDBusMessage)));
    m_bus.connect(service, path, interface, QStringLiteral("ShortcutsChanged"), m_signals.get(),
        SLOT(onShortcutsChanged(QDBusMessage)));
}

PortalHotKeyCenter::~PortalHotKeyCenter()
{
    Portal::closeSession(m_bus, m_session);
    // Answers still on their way die with the signals object, unheard.
    m_signals.reset();
}

QString PortalHotKeyCenter::preferredTrigger(HotKey hotKey) const
{
    const QString key = keysymName(hotKey.keyCode, m_keymap.get());
    if (key.isEmpty())
        return {};
    // Command stands for Ctrl and Control for Super, as on X11.
    QStringList parts;
    if (hotKey.modifierFlags & HotKey::kCommand)
        parts << QStringLiteral("CTRL");
    if (hotKey.modifierFlags & HotKey::kOption)
        parts << QStringLiteral("ALT");
    if (hotKey.modifierFlags & HotKey::kShift)
        parts << QStringLiteral("SHIFT");
    if (hotKey.modifierFlags & HotKey::kControl)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(u'+');
}

Status PortalHotKeyCenter::registerHotKey(HotKey hotKey, std::function<void()> action, TypeAhead typeAhead)
{
    return registerHotKey(hotKey, HotKeyPurpose {}, std::move(action), typeAhead);
}

Status PortalHotKeyCenter::registerHotKey(HotKey hotKey, const HotKeyPurpose& purpose, std::function<void()> action,
    TypeAhead)
{
    const HotKey identity = hotKey.identity();
    Entry entry;
    entry.id = purpose.id.isEmpty() ? generatedID(identity) : purpose.id;
    entry.description = purpose.description.isEmpty() ? entry.id : purpose.description;
    entry.action = std::move(action);
    // One id is one shortcut for the desktop: an older hot key under it goes.
    std::erase_if(m_entries, [&](const auto& item) { return item.first != identity && item.second.id == entry.id; });
    m_entries.insert_or_assign(identity, std::move(entry));
    scheduleBind();
    return {};
}

void PortalHotKeyCenter::unregisterHotKey(HotKey hotKey)
{
    if (m_entries.erase(hotKey.identity()) > 0)
        scheduleBind();
}

QString PortalHotKeyCenter::keyCharacters(std::int64_t keyCode) const
{
    return m_keymap ? m_keymap->keyCharacters(keyCode) : QString();
}

std::optional<std::int64_t> PortalHotKeyCenter::keyCode(std::uint32_t nativeKeyCode) const
{
    return m_keymap ? m_keymap->keyCode(nativeKeyCode) : std::nullopt;
}

std::optional<QString> PortalHotKeyCenter::desktopTrigger(HotKey hotKey) const
{
    const auto found = m_entries.find(hotKey.identity());
    if (found == m_entries.end())
        return std::nullopt;
    return found->second.trigger;
}

void PortalHotKeyCenter::configureInDesktop()
{
    if (!canConfigureInDesktop() || m_session.isEmpty())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::kService),
        QString::fromLatin1(Portal::kObjectPath), QString::fromLatin1(Portal::kGlobalShortcutsInterface),
        QStringLiteral("ConfigureShortcuts"));
    message.setArguments({ QVariant::fromValue(QDBusObjectPath(m_session)), QString(), QVariantMap {} });
    // What the user changes there comes back as ShortcutsChanged.
    m_bus.asyncCall(message);
}

void PortalHotKeyCenter::scheduleBind()
{
    if (m_isBusy) {
        m_isStale = true;
        return;
    }
    if (std::exchange(m_isBindScheduled, true))
        return;
    QTimer::singleShot(0, m_signals.get(), [this] {
        m_isBindScheduled = false;
        bind();
    });
}

void PortalHotKeyCenter::bind()
{
    m_isStale = false;
    if (m_entries.empty()) {
        // Nothing left to bind: the desktop forgets the session's keys.
        Portal::closeSession(m_bus, std::exchange(m_session, QString()));
        m_isSessionBound = false;
        return;
    }
    if (m_session.isEmpty() || m_isSessionBound) {
        createSessionThenBind();
        return;
    }
    sendBinding();
}

void PortalHotKeyCenter::createSessionThenBind()
{
    Portal::closeSession(m_bus, std::exchange(m_session, QString()));
    m_isSessionBound = false;
    m_isBusy = true;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), Portal::newToken());
    Portal::callWithResponse(m_bus, QString::fromLatin1(Portal::kGlobalShortcutsInterface),
        QStringLiteral("CreateSession"), {}, options, m_signals.get(), [this](Portal::Response response) {
            m_isBusy = false;
            const QString session = response.results.value(QStringLiteral("session_handle")).toString();
            if (!response.isSuccess() || session.isEmpty()) {
                refuseAll({ HotKeyErrorCode::DesktopRefused,
                    "The desktop's portal made no shortcut session"
                        + (response.error ? ": " + response.error->toStdString() : std::string()) });
                return;
            }
            m_session = session;
            if (m_isStale || !m_entries.empty())
                bind();
        });
}

void PortalHotKeyCenter::sendBinding()
{
    Portal::ShortcutList shortcuts;
    for (const auto& [identity, entry] : m_entries) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), entry.description);
        const QString trigger = preferredTrigger(identity);
        if (!trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        shortcuts.push_back({ entry.id, properties });
    }
    m_isSessionBound = true;
    m_isBusy = true;
    Portal::callWithResponse(m_bus, QString::fromLatin1(Portal::kGlobalShortcutsInterface),
        QStringLiteral("BindShortcuts"),
        { QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString() }, {}, m_signals.get(),
        [this](Portal::Response response) {
            m_isBusy = false;
            if (response.error) {
                refuseAll({ HotKeyErrorCode::DesktopRefused,
                    "The desktop's portal did not bind the shortcuts: " + response.error->toStdString() });
            } else if (response.code != Portal::ResponseCode::Success) {
                refuseAll({ HotKeyErrorCode::DesktopRefused, "The desktop refused the shortcuts" });
            } else {
                takeAnswer(response.results);
            }
            if (m_isStale)
                bind();
        });
}

void PortalHotKeyCenter::takeAnswer(const QVariantMap& results)
{
    const Portal::ShortcutList answered = Portal::shortcutsFrom(results.value(QStringLiteral("shortcuts")));
    for (auto& [identity, entry] : m_entries) {
        QString trigger;
        for (const Portal::Shortcut& shortcut : answered) {
            if (shortcut.id == entry.id)
                trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        }
        // Left out, or kept with no keys: either way pressing nothing runs it.
        if (trigger.isEmpty())
            setVerdict(entry, identity, std::nullopt,
                Error { HotKeyErrorCode::DesktopUnbound, "The desktop bound no keys to the shortcut" });
        else
            setVerdict(entry, identity, trigger, std::nullopt);
    }
}

void PortalHotKeyCenter::refuseAll(Error error)
{
    for (auto& [identity, entry] : m_entries)
        setVerdict(entry, identity, std::nullopt, error);
}

void PortalHotKeyCenter::setVerdict(Entry& entry, HotKey identity, std::optional<QString> trigger,
    std::optional<Error> refusal)
{
    if (entry.trigger == trigger && entry.refusal == refusal)
        return;
    entry.trigger = std::move(trigger);
    entry.refusal = std::move(refusal);
    if (m_observer)
        m_observer(identity, entry.refusal);
}

void PortalHotKeyCenter::activated(const QString& session, const QString& id)
{
    if (session != m_session)
        return;
    for (const auto& [identity, entry] : m_entries) {
        if (entry.id == id && entry.action) {
            // A copy: the action may well register the hot keys again.
            const auto action = entry.action;
            action();
            return;
        }
    }
}

void PortalHotKeyCenter::shortcutsChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    QVariantMap results;
    results.insert(QStringLiteral("shortcuts"), arguments.at(1));
    takeAnswer(results);
}

} // namespace Platform
