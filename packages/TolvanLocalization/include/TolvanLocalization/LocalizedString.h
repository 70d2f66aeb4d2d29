#pragma once

#include <Platform/FormatArgument.h>

#include <QString>

#include <span>
#include <string_view>

namespace TolvanLocalization {

// The one string table every member of Localized reads.
inline constexpr std::string_view kTableName = "Localizable";

// The lookup behind every member of Localized: the text of `key` in `table`
// for the user's language (a counted key from the plural-rule table), else
// `englishDefault`, then formatted with `arguments` by our own formatter
// (Platform::formatText), never by printf. Stops the process when the
// localization bundle is missing. Any thread.
QString localizedString(std::string_view table, std::string_view key, std::span<const Platform::FormatArgument> arguments,
    std::string_view englishDefault);

} // namespace TolvanLocalization
