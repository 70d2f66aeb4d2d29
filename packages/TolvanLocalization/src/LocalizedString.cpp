#include <TolvanLocalization/LocalizedString.h>

#include <TolvanLocalization/LocalizationBundle.h>

#include <Platform/Locale.h>
#include <Platform/TextFormat.h>

namespace TolvanLocalization {

namespace {

std::string formatPlural(const PluralEntry& entry, const Localization& localization,
    std::span<const Platform::FormatArgument> arguments)
{
    return Platform::formatText(entry.format, arguments, Platform::PluralContext { localization.rules, entry.variables });
}

} // namespace

QString localizedString(std::string_view table, std::string_view key, std::span<const Platform::FormatArgument> arguments,
    std::string_view englishDefault)
{
    const auto bundle = localizationBundle();
    const auto& localization = bundle->localization(Platform::localeCandidates(Platform::currentLocale()));

    if (const auto* entry = localization.plural(table, key))
        return QString::fromStdString(formatPlural(*entry, localization, arguments));
    if (const auto* text = localization.string(table, key))
        return QString::fromStdString(Platform::formatText(*text, arguments));
    // A counted text has no usable English default, so a translation that
    // lacks its plural entry borrows the English one rather than showing the
    // placeholder.
    if (const auto& english = bundle->english(); &english != &localization) {
        if (const auto* entry = english.plural(table, key))
            return QString::fromStdString(formatPlural(*entry, english, arguments));
    }
    return QString::fromStdString(Platform::formatText(englishDefault, arguments));
}

} // namespace TolvanLocalization
