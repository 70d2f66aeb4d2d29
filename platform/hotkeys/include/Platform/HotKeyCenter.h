#pragma once

#include <Platform/HotKey.h>
#include <Platform/Result.h>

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

} // namespace Platform
