#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace TolvanOnboarding {

// Identifiers of onboarding screens. The raw value is what state reports and
// analytics event names carry; this flow builds only `introduction`,
// `macOSSetup` and `macOSDirectZorir`, the others name screens of other
// editions and are kept so that their reports read the same everywhere.
enum class ScreenID {
    introduction,
    icloudSync,
    saveExtension,
    keyboardExtension,
    keyboardIntroduction,
    homeScreenWidget,
    pasteboardAccess,
    macOSSetup,
    macOSDirectZorir,
};

QString rawValue(ScreenID id);
// None for a text that names no screen.
std::optional<ScreenID> screenIDFromRawValue(QStringView raw);

} // namespace TolvanOnboarding
