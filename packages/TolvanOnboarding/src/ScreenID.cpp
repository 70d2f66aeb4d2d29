/*
 * Maps screen ids to fixed texts and back by a linear search of one table, so both directions
 * agree.
 */
#include <TolvanOnboarding/ScreenID.h>

#include <array>
#include <utility>

namespace TolvanOnboarding {

namespace {

// The texts end up in stored states and event names; changing one makes older stored states
// unreadable.
const std::array<std::pair<ScreenID, const char*>, 9> kRawValues { {
    { ScreenID::introduction, "intro" },
    { ScreenID::icloudSync, "icloud_sync" },
    { ScreenID::saveExtension, "save_extension" },
    { ScreenID::keyboardExtension, "keyboard_extension" },
    { ScreenID::keyboardIntroduction, "keyboard_introduction" },
    { ScreenID::homeScreenWidget, "home_screen_widget" },
    { ScreenID::pasteboardAccess, "pasteboard_access" },
    { ScreenID::macOSSetup, "macos_setup" },
    { ScreenID::macOSDirectZorir, "macos_direct_zorir" },
} };

} // namespace

QString rawValue(ScreenID id)
{
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == id)
            return QString::fromLatin1(raw);
    }
    // An id without an entry gives a null string.
    return {};
}

std::optional<ScreenID> screenIDFromRawValue(QStringView raw)
{
    for (const auto& [id, text] : kRawValues) {
        // Matches exactly, including case: "Intro" finds nothing.
        if (raw == QLatin1String(text))
            return id;
    }
    return std::nullopt;
}

} // namespace TolvanOnboarding
