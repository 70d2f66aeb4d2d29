#pragma once

#include <Platform/HotKey.h>
#include <Platform/Result.h>

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

enum class HotKeyErrorCode : int {
    // Another client grabbed the key combination first.
    Taken = 1,
    // The keyboard has no key at that position.
    UnknownKey = 2,
    // No X display, or the connection to it broke.
    Unavailable = 3,
    // The X server refused the grab for another reason.
    Refused = 4,
    // The desktop's portal was asked and said no (the user closed its
    // dialog, or it failed).
    DesktopRefused = 5,
    // The desktop took the hot key but bound no keys to it.
    DesktopUnbound = 6,
};
constexpr ErrorDomain errorDomainOf(HotKeyErrorCode) { return ErrorDomain::HotKeys; }

// What becomes of the keys typed right after a hot key's press.
enum class TypeAhead {
    // They go to whichever window has the keyboard, as without the hot key.
    PassOn,
    // The X server keeps them from the press on, until releaseTypeAhead() or
    // HotKeyCenter::kTypeAheadLimit at most, and then hands them to whichever
    // window has the keyboard: for an action that opens a window, they reach
    // that window once it has the keyboard, not the one that had it before.
    Hold,
};

// What a hot key is for, for a desktop that binds the keys itself and shows
// its list to the user: a stable id ("activation") that keeps the user's
// choice across starts, and a description ("Activate Tolvan").
struct HotKeyPurpose {
    QString id;
    QString description;
};

// Who turns key presses into the hot keys' actions.
enum class HotKeyBinder {
    // A grab of the window system: the hot key is the keys.
    WindowSystemGrab,
    // The desktop, asked through its portal: the hot key is only our
    // preference, and the desktop says what it bound.
    Desktop,
};

// The process's system-wide hot keys, and what the keyboard layout makes of a
// key position.
//
// Main thread only. Actions run on the main queue, one per press (held keys
// that repeat do not run them again), never inside the call that registers
// them. Failures come back as errors with a HotKeyErrorCode.
class HotKeyCenter {
public:
    // The longest a Hold hot key keeps the keys typed after it, whatever the
    // main thread is doing.
    static constexpr std::chrono::milliseconds kTypeAheadLimit { 1500 };

    virtual ~HotKeyCenter() = default;

    // Grabs the hot key for the whole desktop, whatever the state of
    // Num Lock and Caps Lock. A registration of the same identity is replaced
    // once the new grab holds; when it does not hold, nothing changes.
    [[nodiscard]] virtual Status registerHotKey(HotKey hotKey, std::function<void()> action, TypeAhead typeAhead) = 0;
    // The keys typed after it pass on.
    [[nodiscard]] Status registerHotKey(HotKey hotKey, std::function<void()> action)
    {
        return registerHotKey(hotKey, std::move(action), TypeAhead::PassOn);
    }
    // The same, saying what it is for. Where the desktop binds the keys, the
    // answer is only that the request went out: its verdict comes later,
    // through the binding observer.
    [[nodiscard]] virtual Status registerHotKey(HotKey hotKey, const HotKeyPurpose& purpose,
        std::function<void()> action, TypeAhead typeAhead)
    {
        (void)purpose;
        return registerHotKey(hotKey, std::move(action), typeAhead);
    }

    virtual HotKeyBinder binder() const { return HotKeyBinder::WindowSystemGrab; }
    // The keys the desktop bound for the registration of the hot key's
    // identity, in the desktop's words ("Ctrl+Alt+V"); nothing before its
    // answer, when it bound none, and for window-system grabs.
    virtual std::optional<QString> desktopTrigger(HotKey hotKey) const
    {
        (void)hotKey;
        return std::nullopt;
    }
    // Called on the main thread whenever the desktop's verdict on a
    // registration comes or changes (its answer, a refusal, the user's change
    // in the desktop's own settings): the registration's identity and the
    // refusal, or nothing when keys are bound. Replaces an earlier observer.
    using BindingObserver = std::function<void(HotKey identity, std::optional<Error> refusal)>;
    virtual void setBindingObserver(BindingObserver observer) { (void)observer; }
    // Whether the desktop has a dialog of its own where the user changes the
    // keys of our hot keys, and opening it.
    virtual bool canConfigureInDesktop() const { return false; }
    virtual void configureInDesktop() { }

    // Lets the keys held since a Hold hot key's press go on now, to the
    // window that has the keyboard; nothing when none are held.
    virtual void releaseTypeAhead() = 0;
    // Lets them go on once the X server has given the keyboard focus to this
    // window (an X window id), now or later. That is the server's word, not a
    // toolkit's: Qt counts a window it asked to activate as active before the
    // window manager has moved the focus.
    virtual void releaseTypeAheadOnFocus(std::uint32_t window) = 0;

    // Releases the registration of the same identity; an unknown one is
    // ignored.
    virtual void unregisterHotKey(HotKey hotKey) = 0;

    // Whether another client holds the hot key, so that registering it would
    // fail. Our own registrations are not "another client".
    virtual bool isTakenByAnotherClient(HotKey hotKey) = 0;

    // What the key types without modifiers in the current layout, or in the
    // first layout that types Latin letters when the current one does not;
    // empty when it types nothing. Dead keys give their own character.
    virtual QString keyCharacters(std::int64_t keyCode) const = 0;

    // The virtual key code of a key as the window system numbers it (an X
    // keycode, which Qt's key events carry as their native scan code).
    virtual std::optional<std::int64_t> keyCode(std::uint32_t nativeKeyCode) const = 0;
};

// Opens its own connection to the X display (`display`, else $DISPLAY): the
// grabs and the key events they bring never pass through Qt's connection.
// Must be called on the main thread with a Qt application object.
[[nodiscard]] Result<std::unique_ptr<HotKeyCenter>> makeX11HotKeyCenter(const QString& display = {});

// The desktop's GlobalShortcuts portal on `bus`, when it offers one (fails
// with Unavailable otherwise). `keymap` answers keyCharacters() and keyCode()
// (the X11 center under XWayland); without it they answer nothing.
[[nodiscard]] Result<std::unique_ptr<HotKeyCenter>> makePortalHotKeyCenter(QDBusConnection bus,
    std::unique_ptr<HotKeyCenter> keymap);

} // namespace Platform
