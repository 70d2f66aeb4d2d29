#pragma once

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace Platform {
class HotKeyCenter;
}

namespace TolvanShortcut {

// The key code that stands for no key.
inline constexpr std::int64_t kNotFoundKeyCode = std::numeric_limits<std::int64_t>::max();

// The virtual key code of a one-character key name of the three key-name
// tables (letters, digits, punctuation), after full lower-casing.
std::optional<std::int64_t> keyCodeForName(const QString& name);

// The name a key is shown by: a fixed text for keys that type nothing or
// that a layout would name differently (Return, arrows, the keypad, F1 to
// F19), else what the key types in the layout the center reads, upper-cased,
// kept only when it is letters, digits, punctuation or symbols. Empty when
// there is no center.
QString keyDisplayName(std::int64_t keyCode, const Platform::HotKeyCenter* center);

// The menu key equivalent of a key whose display name is `displayName`.
QString keyEquivalent(std::int64_t keyCode, const QString& displayName);

} // namespace TolvanShortcut
