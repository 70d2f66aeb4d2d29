#pragma once

#include <Platform/Value.h>

#include <QString>

#include <string>
#include <variant>

namespace TolvanCore {

// The short texts an item's date is shown with: how long ago it was copied,
// in full words ("yesterday", "3 hours ago") or as one abbreviated unit
// ("3 days", "1 min"), or the plain date and time. Texts follow the
// language and region of the locale the formatter was made for.
//
// The underlying ICU formatters are costly to build, so they are made once
// per locale, on first use, and shared by every instance; an instance itself
// holds only its locale's name. Any thread may format: calls for one locale
// take turns on its formatters, calls for different locales run side by side.
class ItemDateFormatter {
public:
    // The full relative text of the date as seen from `toDate`.
    struct Relative {
        Platform::Timestamp toDate;
    };
    // How long before `toDate` the date lies, in its largest whole unit.
    struct RelativeAbbreviated {
        Platform::Timestamp toDate;
    };
    // The date (medium) and time (short).
    struct Absolute { };
    using Style = std::variant<Relative, RelativeAbbreviated, Absolute>;

    // For the user's language and region (Platform::currentLocale()).
    ItemDateFormatter();
    // For a fixed locale such as "en_US" or "de".
    explicit ItemDateFormatter(std::string locale);
    virtual ~ItemDateFormatter() = default;

    // Never fails: the empty text means there is nothing to show (an
    // abbreviated distance below one second, or a date after `toDate`).
    QString string(Platform::Timestamp date, const Style& style) const;

private:
    std::string m_locale;
};

} // namespace TolvanCore
