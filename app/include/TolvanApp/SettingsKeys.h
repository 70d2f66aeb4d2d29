#pragma once

#include <TolvanApp/SemanticVersion.h>

#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanShortcut/Shortcut.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {
class UserDefaults;
}

namespace Tolvan {

// Every setting and piece of small bookkeeping the application keeps in the
// user defaults: its key, its stored form (the type of the setting) and its
// default. Every reader of a key goes through this table, so two readers of
// one key never disagree on its default. The keys marked registered are
// also put in the registration domain at launch (registerDefaults), so that
// readers outside the application (capture) see the same defaults.
//
// Reads never fail: a value absent, or stored in another form (a setting
// spoiled by hand), reads as the default, except that a list of texts loses
// only its elements that are not texts; a shortcut stored as empty data
// reads as no shortcut. Safe from any thread the defaults are.
enum class Registration { Registered, NotRegistered };

template<typename Value>
struct Setting {
    QString key;
    Value defaultValue;
    Registration registration { Registration::NotRegistered };
};

// JSON data {"keyCode", "internalModifiers"}; empty data for none.
using ShortcutSetting = Setting<std::optional<TolvanShortcut::Shortcut>>;
// The raw modifier bits as an integer.
using ModifierFlagsSetting = Setting<TolvanShortcut::ModifierFlags>;
// An array of texts whose order means nothing.
using TextSetSetting = Setting<QStringList>;
using FlagSetting = Setting<bool>;
// JSON data of a SemanticVersion; no default.
using SemanticVersionSetting = Setting<std::optional<SemanticVersion>>;
using IntegerSetting = Setting<std::optional<std::int64_t>>;
// Texts, and the stack direction's raw text ("top" or "bottom").
using TextSetting = Setting<std::optional<QString>>;

namespace Settings {

// Key codes in the form stored shortcuts keep them (by position, not by layout).
inline constexpr std::int64_t kKeyCodeV = 9;
inline constexpr std::int64_t kKeyCodeC = 8;
inline constexpr std::int64_t kKeyCodeRightBracket = 30;
inline constexpr std::int64_t kKeyCodeLeftBracket = 33;

// Linux mend: Super+Shift (Control-Shift in the stored form). Shift with
// Command would be Ctrl+Shift+V/C, the terminals' own paste and copy, which
// a global grab would take from every terminal.
inline constexpr std::uint64_t kGlobalShortcutModifiers
    = TolvanShortcut::ModifierFlags::kShift | TolvanShortcut::ModifierFlags::kControl;

const ShortcutSetting& activationShortcut();
const ShortcutSetting& stackShortcut();
const ShortcutSetting& showNextPinboard();
const ShortcutSetting& showPreviousPinboard();
const ModifierFlagsSetting& quickZorirModifierFlags();
const ModifierFlagsSetting& plainTextModeModifierFlags();
const TextSetSetting& ignoredPasteboardTypes();
// Linux mend: the desktop ids of Linux password managers.
const TextSetSetting& excludedApplications();
const FlagSetting& enableDirectZorir();
const FlagSetting& enableSoundEffects();
const FlagSetting& showMenuBarIcon();
const FlagSetting& alwaysZorirAsPlainText();
const FlagSetting& enableSync();
const FlagSetting& linkPreviews();
const SemanticVersionSetting& lastLaunchedVersion();
const TextSetting& stackDirection();
const IntegerSetting& pasteboardChangeToken();
const IntegerSetting& pasteboardSyncCount();
const TextSetting& cachedUserID();

// Every key of the table, in its order.
std::vector<QString> allKeys();

std::optional<TolvanShortcut::Shortcut> read(const Platform::UserDefaults& defaults, const ShortcutSetting& setting);
TolvanShortcut::ModifierFlags read(const Platform::UserDefaults& defaults, const ModifierFlagsSetting& setting);
QStringList read(const Platform::UserDefaults& defaults, const TextSetSetting& setting);
bool read(const Platform::UserDefaults& defaults, const FlagSetting& setting);
std::optional<SemanticVersion> read(const Platform::UserDefaults& defaults, const SemanticVersionSetting& setting);
std::optional<std::int64_t> read(const Platform::UserDefaults& defaults, const IntegerSetting& setting);
std::optional<QString> read(const Platform::UserDefaults& defaults, const TextSetting& setting);

// Whether the ignored pasteboard types hold the type.
bool isPasteboardTypeIgnored(const Platform::UserDefaults& defaults, const QString& type);
// Adds the type to the ignored pasteboard types, or takes it out, and writes
// the whole list back (also when nothing changed).
void setPasteboardType(Platform::UserDefaults& defaults, const QString& type, bool ignored);

// Writes in the key's stored form; no shortcut is stored as empty data, so
// the registered default does not come back.
void write(Platform::UserDefaults& defaults, const ShortcutSetting& setting,
    const std::optional<TolvanShortcut::Shortcut>& value);
void write(Platform::UserDefaults& defaults, const ModifierFlagsSetting& setting, TolvanShortcut::ModifierFlags value);
void write(Platform::UserDefaults& defaults, const TextSetSetting& setting, const QStringList& value);
void write(Platform::UserDefaults& defaults, const FlagSetting& setting, bool value);
void write(Platform::UserDefaults& defaults, const SemanticVersionSetting& setting, const SemanticVersion& value);
void write(Platform::UserDefaults& defaults, const IntegerSetting& setting, std::int64_t value);
void write(Platform::UserDefaults& defaults, const TextSetting& setting, const QString& value);

} // namespace Settings

} // namespace Tolvan
