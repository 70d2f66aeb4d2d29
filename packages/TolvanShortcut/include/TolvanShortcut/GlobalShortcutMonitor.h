#pragma once

#include <TolvanShortcut/Shortcut.h>

#include <Platform/HotKeyCenter.h>
#include <Platform/Publisher.h>
#include <Platform/Result.h>

#include <QString>

#include <functional>
#include <optional>

class QWindow;

namespace TolvanShortcut {

// Makes shortcuts work system-wide: while one is registered, pressing it in
// any application runs its action. One registration per identity (the key
// code with Shift, Control, Option and Command; Caps Lock and the other bits
// take no part). The monitor does not remember which setting a registration
// belongs to: a caller that changes a shortcut unregisters the old one.
// It does remember which identities the system refused, so that whoever
// shows a shortcut can say that it does nothing, and why.
//
// Main thread. Actions run on the main queue, once per press, never inside
// `registerShortcut`.
class GlobalShortcutMonitor {
public:
    // What becomes of the keys typed right after the shortcut. A shortcut
    // whose action gives one of the application's windows the keyboard holds
    // them for that window: they go on once it has the keyboard
    // (passTypeAheadTo), at releaseTypeAhead(), or at the hot keys' limit.
    using TypeAhead = Platform::TypeAhead;

    virtual ~GlobalShortcutMonitor() = default;

    // Replaces the registration of the same identity once the new one holds.
    // A shortcut another application holds, a key the keyboard lacks, or no
    // X display is an error (also logged); nothing changes then.
    [[nodiscard]] virtual Platform::Status registerShortcut(const Shortcut& shortcut, std::function<void()> action,
        TypeAhead typeAhead) = 0;
    // The keys typed after it pass on.
    [[nodiscard]] Platform::Status registerShortcut(const Shortcut& shortcut, std::function<void()> action)
    {
        return registerShortcut(shortcut, std::move(action), TypeAhead::PassOn);
    }
    // The same, saying what the shortcut is for: a desktop that binds the
    // keys itself lists it under that description and keeps the user's
    // choice under the id. There the answer only says that the request went
    // out; the desktop's verdict comes later as a refusal change.
    using Purpose = Platform::HotKeyPurpose;
    [[nodiscard]] virtual Platform::Status registerShortcut(const Shortcut& shortcut, const Purpose& purpose,
        std::function<void()> action, TypeAhead typeAhead)
    {
        (void)purpose;
        return registerShortcut(shortcut, std::move(action), typeAhead);
    }

    // Whether the desktop binds the keys (its GlobalShortcuts portal in a
    // Wayland session): a shortcut is then only a preference, and what the
    // desktop bound is desktopTrigger().
    virtual bool isBoundByDesktop() const { return false; }
    // The keys the desktop bound for the shortcut's registration, in its own
    // words ("Ctrl+Alt+V"); nothing before its answer, when it bound none,
    // and where the shortcut itself is the keys.
    virtual std::optional<QString> desktopTrigger(const Shortcut& shortcut) const
    {
        (void)shortcut;
        return std::nullopt;
    }
    // Whether the desktop has a dialog of its own for changing our
    // shortcuts, and opening it; what the user picks there comes back as a
    // change of desktopTrigger().
    virtual bool canConfigureInDesktop() const { return false; }
    virtual void configureInDesktop() { }

    // Lets the keys held since a holding shortcut's press go on now: its
    // action opened no window that will take the keyboard.
    virtual void releaseTypeAhead() = 0;
    // Lets them go on once the window, shown and asked to take the
    // keyboard, has it.
    virtual void passTypeAheadTo(QWindow& window) = 0;

    // Removes the registration of the same identity; one that does not exist
    // is ignored.
    virtual void unregister(const Shortcut& shortcut) = 0;

    // Why the shortcut does nothing: the error of the last registration of
    // its identity when the system refused it, kept until a registration of
    // that identity holds or it is unregistered. Nothing otherwise.
    virtual std::optional<Platform::Error> refusal(const Shortcut& shortcut) const = 0;

    // The identity (the shortcut with only the four modifiers) whose refusal
    // came or went, or whose desktop trigger changed, sent after the change.
    virtual Platform::Publisher<Shortcut> refusalChanges() const = 0;
};

} // namespace TolvanShortcut
