#include <Platform/DurationFormat.h>

#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <memory>

namespace Platform {

namespace {

icu::MeasureUnit* makeUnit(DurationUnit unit, UErrorCode& status)
{
    switch (unit) {
    case DurationUnit::Day:
        return icu::MeasureUnit::createDay(status);
    case DurationUnit::Week:
        return icu::MeasureUnit::createWeek(status);
    case DurationUnit::Month:
        return icu::MeasureUnit::createMonth(status);
    case DurationUnit::Year:
        return icu::MeasureUnit::createYear(status);
    }
    return nullptr;
}

} // namespace

std::optional<std::string> formatDuration(std::int64_t amount, DurationUnit unit, std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(std::string(locale).c_str());
    icu::MeasureFormat format(icuLocale, UMEASFMT_WIDTH_WIDE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The Measure takes ownership of the unit.
    icu::MeasureUnit* measureUnit = makeUnit(unit, status);
    if (U_FAILURE(status) || !measureUnit)
        return std::nullopt;
    const icu::Measure measure(icu::Formattable(static_cast<int64_t>(amount)), measureUnit, status);
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(&measure, 1, text, position, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace Platform
