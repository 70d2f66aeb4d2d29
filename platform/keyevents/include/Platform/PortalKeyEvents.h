#pragma once

#include <Platform/KeyEvents.h>

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace Platform {

// Whether the user lets this process type into other applications through
// the desktop's RemoteDesktop portal.
enum class KeyPostingConsent {
    // Never asked (or the kept permission no longer holds).
    Undecided,
    // The portal's dialog is up, or a kept permission is being restored.
    Asking,
    Granted,
    // The user said no; we do not ask again on our own.
    Refused,
};

// Where the portal's permission is kept between starts: its restore token
// (good for one start; each start hands out the next) and a refusal.
struct KeyPostingPermissionStore {
    std::function<std::optional<QString>()> loadToken;
    std::function<void(const std::optional<QString>&)> saveToken;
    std::function<bool()> loadRefused;
    std::function<void(bool)> saveRefused;
};

// Posts keystrokes as keysyms through the desktop's RemoteDesktop portal
// (NotifyKeyboardKeysym), the way to reach a Wayland window in front on
// KDE Plasma and GNOME, where posted X11 events reach only XWayland's
// windows. The desktop asks the user once; its restore token, asked for with
// persist mode 2 (until revoked), is kept in `store`, so later starts get
// the session back without a dialog.
//
// A keystroke is keysyms, not key positions: Control_L (and Shift_L ...)
// down, the character's keysym down and up, the modifiers up, so it does
// not depend on the keymap the desktop uses. The keyboard's state cannot be
// read through the portal: heldModifiers() answers none and
// isNonModifierKeyHeld() false.
//
// Main thread only. The session ends with the object.
class PortalKeyEvents final : public KeyEvents {
public:
    // Whether the desktop offers the portal (blocks briefly on the bus).
    static bool isOffered(QDBusConnection bus);

    PortalKeyEvents(QDBusConnection bus, KeyPostingPermissionStore store);
    ~PortalKeyEvents() override;
    PortalKeyEvents(const PortalKeyEvents&) = delete;
    PortalKeyEvents& operator=(const PortalKeyEvents&) = delete;

    KeyPostingConsent consent() const { return m_consent; }
    // Whether the user was asked, or a kept permission is there to restore.
    bool isDecided() const;

    // Gets the session: restores it with the kept token without a dialog,
    // or shows the desktop's dialog. `done` runs on the main thread with the
    // outcome, never inside the call; a refusal is kept in the store.
    void requestConsent(std::function<void(KeyPostingConsent)> done);
    // Restores a kept permission, and only that: nothing is asked.
    void restore();

    // KeyEvents
    bool canPostEvents() const override { return m_consent == KeyPostingConsent::Granted; }
    // Fails with NoEventPosting without consent; `whenUnmapped` plays no
    // part, as every character has a keysym.
    [[nodiscard]] Status postKeystroke(char32_t character, KeyModifiers modifiers,
        UnmappedCharacter whenUnmapped) override;
    [[nodiscard]] Result<KeyModifiers> heldModifiers() const override { return KeyModifiers::None; }
    [[nodiscard]] Result<bool> isNonModifierKeyHeld() const override { return false; }

private:
    void start(bool mayAsk);
    void selectDevices();
    void startSession();
    void finish(KeyPostingConsent consent);
    void notifyKeysym(int keysym, bool isPressed);

    QDBusConnection m_bus;
    KeyPostingPermissionStore m_store;
    // The context of the portal's answers: none runs once we are gone.
    std::unique_ptr<QObject> m_context;
    KeyPostingConsent m_consent { KeyPostingConsent::Undecided };
    bool m_mayAsk { false };
    QString m_session;
    std::vector<std::function<void(KeyPostingConsent)>> m_waiting;
};

} // namespace Platform
