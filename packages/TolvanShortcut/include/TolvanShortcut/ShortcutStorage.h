#pragma once

#include <TolvanShortcut/Shortcut.h>

#include <Platform/DefaultsValue.h>
#include <Platform/Result.h>
#include <Platform/UserDefaults.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace TolvanShortcut {

// How a shortcut setting is kept in the user defaults: a data value holding
// the compact UTF-8 JSON object {"keyCode":9,"internalModifiers":1179648},
// members in that order, or empty data for "no shortcut". The key is never
// removed. Stateless; safe from any thread the defaults are.
//
// Older versions on another platform stored a keyed archive; no such value
// can exist here, so anything that is not the JSON form reads as no
// shortcut, silently and without changing what is stored.
struct ShortcutStorage {
    static std::optional<Shortcut> get(const QString& key, const Platform::UserDefaults& defaults);

    // The shortcut of a stored value (also a registered default): no
    // shortcut for a value that is not data or does not decode.
    static std::optional<Shortcut> deserialize(const Platform::DefaultsValue& value);

    static void save(const QString& key, const std::optional<Shortcut>& shortcut, Platform::UserDefaults& defaults);

    // The JSON form. Decoding takes the members in any order and ignores
    // others; both must be numbers that fit their field (a signed 64-bit
    // "keyCode", an unsigned 64-bit "internalModifiers").
    static QByteArray encode(const Shortcut& shortcut);
    [[nodiscard]] static Platform::Result<Shortcut> decode(const QByteArray& data);
};

} // namespace TolvanShortcut
