#pragma once

#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/Shortcut.h>

#include <TolvanDI/DI.h>

#include <memory>
#include <ostream>
#include <utility>

namespace TolvanShortcut {

inline void PrintTo(const Shortcut& shortcut, std::ostream* out)
{
    *out << "Shortcut(" << shortcut.keyCode << ", 0x" << std::hex << shortcut.internalModifiers << std::dec << ")";
}

// Runs `body` with the hot-key center registration answering `center`
// (which may be nullptr: no X display).
template<typename Body>
void withHotKeyCenter(std::shared_ptr<Platform::HotKeyCenter> center, Body&& body)
{
    TolvanDI::DI::withMocks([&] {
        TolvanDI::DI::mock(hotKeyCenter, [center] { return center; });
        body();
    });
}

} // namespace TolvanShortcut
