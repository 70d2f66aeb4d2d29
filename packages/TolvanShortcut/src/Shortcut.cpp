#include <TolvanShortcut/Shortcut.h>

#include <TolvanShortcut/DIRegistrations.h>

#include "KeyNames.h"
#include "ShownText.h"

#include <Platform/Fatal.h>

#include <QKeyEvent>

namespace TolvanShortcut {

namespace {

Platform::HotKeyCenter* currentHotKeyCenter()
{
    return TolvanDI::DI::resolve(hotKeyCenter).get();
}

} // namespace

Shortcut::Key::Key(std::string_view name)
{
    const auto code = keyCodeForName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!code)
        Platform::fatalError("Unknown shortcut key");
    keyCode = *code;
}

std::optional<Shortcut> Shortcut::fromKeyEvent(const QKeyEvent& event)
{
    const std::uint64_t modifiers = ModifierFlags::fromKeyEvent(event).rawValue & ModifierFlags::kDeviceIndependentMask
        & ~(ModifierFlags::kNumericPad | ModifierFlags::kFunction);
    if (modifiers == 0)
        return std::nullopt;
    const auto* center = currentHotKeyCenter();
    const auto code = center ? center->keyCode(event.nativeScanCode()) : std::nullopt;
    if (!code)
        return std::nullopt;
    return Shortcut(*code, modifiers);
}

QString Shortcut::description() const { return modifierFlags().description() + keyName(); }
QString Shortcut::shownText() const { return linuxShortcutText(modifierFlags().description(), keyName()); }

QString Shortcut::keyName() const { return keyDisplayName(keyCode, currentHotKeyCenter()); }

QString Shortcut::keyEquivalent() const { return TolvanShortcut::keyEquivalent(keyCode, keyName()); }

} // namespace TolvanShortcut
