/*
 * Converts an onboarding state to a JSON object and back, storing the screen by its raw text.
 */
#include <TolvanOnboarding/OnboardingState.h>

namespace TolvanOnboarding {

namespace {

const QString kScreenIDKey = QStringLiteral("screenID");
const QString kHasBottomSheetKey = QStringLiteral("hasBottomSheet");

} // namespace

QJsonObject OnboardingState::toJson() const
{
    return QJsonObject { { kScreenIDKey, rawValue(screenID) }, { kHasBottomSheetKey, hasBottomSheet } };
}

std::optional<OnboardingState> OnboardingState::fromJson(const QJsonObject& object)
{
    const QJsonValue screen = object.value(kScreenIDKey);
    const QJsonValue sheet = object.value(kHasBottomSheetKey);
    // A missing key yields an undefined value, which fails these checks, so an incomplete object
    // is refused as a whole instead of being filled with defaults.
    if (!screen.isString() || !sheet.isBool())
        return std::nullopt;
    const auto id = screenIDFromRawValue(screen.toString());
    if (!id)
        return std::nullopt;
    return OnboardingState { *id, sheet.toBool() };
}

} // namespace TolvanOnboarding
