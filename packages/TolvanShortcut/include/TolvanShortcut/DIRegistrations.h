#pragma once

#include <TolvanShortcut/GlobalShortcutMonitor.h>
#include <TolvanShortcut/ShortcutValidator.h>

#include <Platform/HotKeyCenter.h>

#include <TolvanDI/DI.h>

#include <memory>

namespace TolvanShortcut {

// The shortcut package's registrations.

// The process's one hot-key center on the X display; nullptr when there is
// no display to connect to (logged once). First resolved on the main thread.
std::shared_ptr<Platform::HotKeyCenter> hotKeyCenter(const TolvanDI::DI&);

// The one GlobalShortcutMonitorImpl; every user shares its registrations.
std::shared_ptr<GlobalShortcutMonitor> globalShortcutMonitor(const TolvanDI::DI&);

// The one ShortcutValidatorImpl, made with the option-modifier allowance
// switched on.
std::shared_ptr<ShortcutValidator> shortcutValidator(const TolvanDI::DI&);

} // namespace TolvanShortcut
