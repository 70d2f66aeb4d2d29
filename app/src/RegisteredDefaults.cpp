/*
 * Collects the default values of the shortcut and text set settings in one map and registers them
 * with a single call. An overload of add() for each kind of setting turns its default into a
 * stored value.
 */
#include <TolvanApp/RegisteredDefaults.h>

#include <TolvanApp/SettingsKeys.h>

#include <TolvanShortcut/ShortcutStorage.h>

#include <Platform/UserDefaults.h>

namespace Tolvan {

namespace {

void add(Platform::DefaultsValue::Map& entries, const ShortcutSetting& setting)
{
    // Every registered shortcut has a default; none is registered empty.
    if (setting.defaultValue)
        entries.emplace(setting.key, TolvanShortcut::ShortcutStorage::encode(*setting.defaultValue));
}

// A text set goes in directly, without the encoding that shortcuts need, and is added even when it
// is empty.
void add(Platform::DefaultsValue::Map& entries, const TextSetSetting& setting)
{
    entries.emplace(setting.key, Platform::DefaultsValue(setting.defaultValue));
}

} // namespace

void registerDefaults(Platform::UserDefaults& defaults)
{
    Platform::DefaultsValue::Map entries;
    add(entries, Settings::activationShortcut());
    add(entries, Settings::stackShortcut());
    add(entries, Settings::showNextPinboard());
    add(entries, Settings::showPreviousPinboard());
    add(entries, Settings::ignoredPasteboardTypes());
    add(entries, Settings::excludedApplications());
    defaults.registerDefaults(entries);
}

} // namespace Tolvan
