#pragma once

#include <TolvanOnboarding/ScreenID.h>

#include <QJsonObject>

#include <optional>

namespace TolvanOnboarding {

// Where the flow stands, as reported to the host and given back to resume:
// the shown screen and whether a bottom sheet covers it. Coded as
// {"screenID": <raw value>, "hasBottomSheet": <Boolean>}.
struct OnboardingState {
    ScreenID screenID { ScreenID::introduction };
    bool hasBottomSheet { false };

    bool operator==(const OnboardingState&) const = default;

    QJsonObject toJson() const;
    // None when a key is missing, has the wrong type or names no screen.
    static std::optional<OnboardingState> fromJson(const QJsonObject& object);
};

} // namespace TolvanOnboarding
