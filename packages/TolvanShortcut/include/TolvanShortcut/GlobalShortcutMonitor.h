#pragma once

#include <TolvanShortcut/Shortcut.h>

#include <Platform/Result.h>

#include <functional>

namespace TolvanShortcut {

// Makes shortcuts work system-wide: while one is registered, pressing it in
// any application runs its action. One registration per identity (the key
// code with Shift, Control, Option and Command; Caps Lock and the other bits
// take no part). The monitor does not remember which setting a registration
// belongs to: a caller that changes a shortcut unregisters the old one.
//
// Main thread. Actions run on the main queue, once per press, never inside
// `registerShortcut`.
class GlobalShortcutMonitor {
public:
    virtual ~GlobalShortcutMonitor() = default;

    // Replaces the registration of the same identity once the new one holds.
    // A shortcut another application holds, a key the keyboard lacks, or no
    // X display is an error (also logged); nothing changes then.
    [[nodiscard]] virtual Platform::Status registerShortcut(const Shortcut& shortcut, std::function<void()> action) = 0;

    // Removes the registration of the same identity; one that does not exist
    // is ignored.
    virtual void unregister(const Shortcut& shortcut) = 0;
};

} // namespace TolvanShortcut
