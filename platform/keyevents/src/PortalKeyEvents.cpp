#include <Platform/PortalKeyEvents.h>

#include <Platform/DesktopPortal.h>
#include <Platform/KeyEventsError.h>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

namespace Platform {

namespace {

namespace Portal = DesktopPortal;

constexpr unsigned kKeyboardDevice = 1;
// Until the user revokes it in the desktop's settings.
constexpr unsigned kPersistUntilRevoked = 2;

struct ModifierKeysym {
    KeyModifiers modifier;
    int keysym;
};
// In the order the keys go down.
constexpr std::array kModifierKeysyms {
    ModifierKeysym { KeyModifiers::Shift, XKB_KEY_Shift_L },
    ModifierKeysym { KeyModifiers::Control, XKB_KEY_Control_L },
    ModifierKeysym { KeyModifiers::Alt, XKB_KEY_Alt_L },
    ModifierKeysym { KeyModifiers::Super, XKB_KEY_Super_L },
};

} // namespace

bool PortalKeyEvents::isOffered(QDBusConnection bus)
{
    return Portal::interfaceVersion(std::move(bus), QString::fromLatin1(Portal::kRemoteDesktopInterface)).has_value();
}

PortalKeyEvents::PortalKeyEvents(QDBusConnection bus, KeyPostingPermissionStore store)
    : m_bus(std::move(bus))
    , m_store(std::move(store))
    , m_context(std::make_unique<QObject>())
{
    Portal::registerTypes();
    if (m_store.loadRefused && m_store.loadRefused())
        m_consent = KeyPostingConsent::Refused;
}

PortalKeyEvents::~PortalKeyEvents()
{
    m_context.reset();
    Portal::closeSession(m_bus, m_session);
}

bool PortalKeyEvents::isDecided() const
{
    if (m_consent == KeyPostingConsent::Granted || m_consent == KeyPostingConsent::Refused)
        return true;
    const std::optional<QString> token = m_store.loadToken ? m_store.loadToken() : std::nullopt;
    return token && !token->isEmpty();
}

void PortalKeyEvents::requestConsent(std::function<void(KeyPostingConsent)> done)
{
    if (done)
        m_waiting.push_back(std::move(done));
    if (m_consent == KeyPostingConsent::Granted) {
        QTimer::singleShot(0, m_context.get(), [this] { finish(m_consent); });
        return;
    }
    m_mayAsk = true;
    if (m_consent != KeyPostingConsent::Asking)
        start(true);
}

void PortalKeyEvents::restore()
{
    const std::optional<QString> token = m_store.loadToken ? m_store.loadToken() : std::nullopt;
    if (!token || token->isEmpty() || m_consent == KeyPostingConsent::Granted || m_consent == KeyPostingConsent::Asking)
        return;
    start(false);
}

void PortalKeyEvents::start(bool mayAsk)
{
    m_mayAsk = mayAsk;
    m_consent = KeyPostingConsent::Asking;
    Portal::closeSession(m_bus, std::exchange(m_session, QString()));
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), Portal::newToken());
    Portal::callWithResponse(m_bus, QString::fromLatin1(Portal::kRemoteDesktopInterface),
        QStringLiteral("CreateSession"), {}, options, m_context.get(), [this](Portal::Response response) {
            m_session = response.results.value(QStringLiteral("session_handle")).toString();
            if (!response.isSuccess() || m_session.isEmpty()) {
                finish(KeyPostingConsent::Undecided);
                return;
            }
            selectDevices();
        });
}

void PortalKeyEvents::selectDevices()
{
    QVariantMap options;
    options.insert(QStringLiteral("types"), kKeyboardDevice);
    options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    const std::optional<QString> token = m_store.loadToken ? m_store.loadToken() : std::nullopt;
    if (token && !token->isEmpty())
        options.insert(QStringLiteral("restore_token"), *token);
    Portal::callWithResponse(m_bus, QString::fromLatin1(Portal::kRemoteDesktopInterface),
        QStringLiteral("SelectDevices"), { QVariant::fromValue(QDBusObjectPath(m_session)) }, options, m_context.get(),
        [this](Portal::Response response) {
            if (!response.isSuccess()) {
                finish(KeyPostingConsent::Undecided);
                return;
            }
            startSession();
        });
}

void PortalKeyEvents::startSession()
{
    Portal::callWithResponse(m_bus, QString::fromLatin1(Portal::kRemoteDesktopInterface), QStringLiteral("Start"),
        { QVariant::fromValue(QDBusObjectPath(m_session)), QString() }, {}, m_context.get(),
        [this](Portal::Response response) {
            if (response.isSuccess()) {
                // The token handed in is spent: the new one replaces it.
                const QString token = response.results.value(QStringLiteral("restore_token")).toString();
                if (m_store.saveToken)
                    m_store.saveToken(token.isEmpty() ? std::nullopt : std::optional(token));
                if (m_store.saveRefused)
                    m_store.saveRefused(false);
                finish(KeyPostingConsent::Granted);
                return;
            }
            // A kept permission that no longer holds is no answer of the
            // user's: without asking, it stays undecided.
            if (m_store.saveToken)
                m_store.saveToken(std::nullopt);
            const bool userSaidNo = !response.error && response.code == Portal::ResponseCode::Cancelled && m_mayAsk;
            if (userSaidNo && m_store.saveRefused)
                m_store.saveRefused(true);
            finish(userSaidNo ? KeyPostingConsent::Refused : KeyPostingConsent::Undecided);
        });
}

void PortalKeyEvents::finish(KeyPostingConsent consent)
{
    m_consent = consent;
    if (consent != KeyPostingConsent::Granted)
        Portal::closeSession(m_bus, std::exchange(m_session, QString()));
    for (auto& done : std::exchange(m_waiting, {}))
        done(consent);
}

Status PortalKeyEvents::postKeystroke(char32_t character, KeyModifiers modifiers, UnmappedCharacter)
{
    if (m_consent != KeyPostingConsent::Granted || m_session.isEmpty())
        return keyEventsError(KeyEventsErrorCode::NoEventPosting, "The desktop has not let us type into other applications");
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol)
        return keyEventsError(KeyEventsErrorCode::NoKeyForCharacter, "No keysym types the character");
    // One connection keeps the calls in order: down before up.
    for (const ModifierKeysym& modifier : kModifierKeysyms) {
        if (hasModifier(modifiers, modifier.modifier))
            notifyKeysym(modifier.keysym, true);
    }
    notifyKeysym(static_cast<int>(keysym), true);
    notifyKeysym(static_cast<int>(keysym), false);
    for (auto it = kModifierKeysyms.rbegin(); it != kModifierKeysyms.rend(); ++it) {
        if (hasModifier(modifiers, it->modifier))
            notifyKeysym(it->keysym, false);
    }
    return {};
}

void PortalKeyEvents::notifyKeysym(int keysym, bool isPressed)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::kService),
        QString::fromLatin1(Portal::kObjectPath), QString::fromLatin1(Portal::kRemoteDesktopInterface),
        QStringLiteral("NotifyKeyboardKeysym"));
    message.setArguments({ QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap {}, keysym,
        static_cast<uint>(isPressed ? 1 : 0) });
    m_bus.asyncCall(message);
}

} // namespace Platform
