/*
 * Turns a timestamp into text in one of three styles: relative, abbreviated relative or absolute.
 * The formatters of a locale are made once and shared by the formatter objects that use that
 * locale, so string() holds their lock while it works. Both relative styles reduce the time
 * between two dates to its largest calendar unit and hand that single amount to ICU. When a
 * formatter could not be made or ICU reports a failure, the text is empty.
 */
#include <TolvanCore/ItemDateFormatter.h>

#include <Platform/Locale.h>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace TolvanCore {

namespace {

// The ICU formatters of one locale. ICU's date formatter keeps a working
// calendar inside, so each use is serialised on `mutex`.
struct Formatters {
    std::mutex mutex;
    // Each pointer may be null when ICU could not make that formatter, so the text functions test
    // the ones they need before use.
    std::unique_ptr<icu::RelativeDateTimeFormatter> relative;
    std::unique_ptr<icu::MeasureFormat> components;
    std::unique_ptr<icu::DateFormat> absolute;
    // The locale's own calendar, cloned for each computation.
    std::unique_ptr<icu::Calendar> calendar;
};

// Each ICU object is made with a fresh status, because ICU calls do nothing when handed a status
// that already failed. One failure thus leaves the others usable.
std::unique_ptr<Formatters> makeFormatters(const std::string& localeName)
{
    const icu::Locale locale(localeName.c_str());
    auto formatters = std::make_unique<Formatters>();

    // Named style: "yesterday", "last week" where the language has a word for it.
    UErrorCode status = U_ZERO_ERROR;
    formatters->relative = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
        UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        formatters->relative.reset();

    // Short rather than narrow: narrow English writes months and minutes alike ("1m").
    status = U_ZERO_ERROR;
    formatters->components = std::make_unique<icu::MeasureFormat>(locale, UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status))
        formatters->components.reset();

    // This factory takes no status; it signals failure by returning null.
    formatters->absolute.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));

    status = U_ZERO_ERROR;
    formatters->calendar.reset(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status))
        formatters->calendar.reset();
    return formatters;
}

// Made once per locale for the life of the process.
Formatters& sharedFormatters(const std::string& locale)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Formatters>> byLocale;
    // Guards only the map, and is released before any formatting, so slow work in one locale does
    // not hold up another. Entries are never removed, so the returned reference stays valid after
    // the lock is gone.
    std::lock_guard lock(mutex);
    std::unique_ptr<Formatters>& formatters = byLocale[locale];
    if (!formatters)
        formatters = makeFormatters(locale);
    return *formatters;
}

UDate toUDate(Platform::Timestamp timestamp)
{
    // ICU counts dates in milliseconds since the epoch as a double: 1.5 seconds after it becomes
    // 1500.0.
    return std::chrono::duration<double, std::milli>(timestamp.time_since_epoch()).count();
}

QString toQString(const icu::UnicodeString& text)
{
    // The length is passed because ICU's buffer need not end in a null character. QString copies
    // the UTF-16 units, so the result outlives the ICU string.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

struct Component {
    UCalendarDateFields field;
    std::int32_t amount;
};

// The calendar components from `from` to `to`, largest unit first, as the
// calendar counts them (months of their real lengths, days across daylight
// saving changes); the first component that is not zero, if any.
std::optional<Component> largestComponent(const icu::Calendar& calendar, UDate from, UDate to,
    std::initializer_list<UCalendarDateFields> fields, bool positiveOnly)
{
    // fieldDifference changes the calendar it is called on, so the shared one is cloned and left
    // as it was.
    std::unique_ptr<icu::Calendar> working(calendar.clone());
    if (!working)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // A failure here stays in the status, and the check after the first fieldDifference catches
    // it.
    working->setTime(from, status);
    for (UCalendarDateFields field : fields) {
        // Moves the working calendar on by the whole units it counts.
        const std::int32_t amount = working->fieldDifference(to, field, status);
        if (U_FAILURE(status))
            return std::nullopt;
        // From 1 March 10:00 to 3 March 12:00, years and months give 0 and days give 2, so the
        // answer is 2 days and the remaining 2 hours are never counted. With positiveOnly, a `to`
        // before `from` gives no component; without it, the negative amount is returned.
        if (positiveOnly ? amount >= 1 : amount != 0)
            return Component { field, amount };
    }
    return std::nullopt;
}

URelativeDateTimeUnit relativeUnit(UCalendarDateFields field)
{
    switch (field) {
    case UCAL_YEAR:
        return UDAT_REL_UNIT_YEAR;
    case UCAL_MONTH:
        return UDAT_REL_UNIT_MONTH;
    case UCAL_WEEK_OF_YEAR:
        return UDAT_REL_UNIT_WEEK;
    case UCAL_DATE:
        return UDAT_REL_UNIT_DAY;
    case UCAL_HOUR_OF_DAY:
        return UDAT_REL_UNIT_HOUR;
    case UCAL_MINUTE:
        return UDAT_REL_UNIT_MINUTE;
    default:
        return UDAT_REL_UNIT_SECOND;
    }
}

// Has no case for weeks, which would fall through to seconds; the only caller does not ask for
// them. The caller owns the returned unit until a measure adopts it.
icu::MeasureUnit* createMeasureUnit(UCalendarDateFields field, UErrorCode& status)
{
    switch (field) {
    case UCAL_YEAR:
        return icu::MeasureUnit::createYear(status);
    case UCAL_MONTH:
        return icu::MeasureUnit::createMonth(status);
    case UCAL_DATE:
        return icu::MeasureUnit::createDay(status);
    case UCAL_HOUR_OF_DAY:
        return icu::MeasureUnit::createHour(status);
    case UCAL_MINUTE:
        return icu::MeasureUnit::createMinute(status);
    default:
        return icu::MeasureUnit::createSecond(status);
    }
}

// A date three days before the reference gives 0 years, months and weeks, then -3 days, which
// English shows as "3 days ago". Eight days before gives -1 week, so "last week".
QString relativeText(Formatters& formatters, UDate date, UDate toDate)
{
    if (!formatters.relative || !formatters.calendar)
        return {};
    // Counted from the reference date, so a past date gives negative amounts.
    std::optional<Component> component = largestComponent(*formatters.calendar, toDate, date,
        { UCAL_YEAR, UCAL_MONTH, UCAL_WEEK_OF_YEAR, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND }, false);
    // Dates less than a second apart have no component that is not zero; zero seconds reads as
    // "now" in English.
    const Component shown = component.value_or(Component { UCAL_SECOND, 0 });
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    formatters.relative->format(static_cast<double>(shown.amount), relativeUnit(shown.field), text, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

// Counts from the date to the reference, the opposite way to relativeText, so a past date gives
// positive amounts. 90 minutes becomes 1 hour and the rest is dropped; ten days stay 10 days, as
// weeks are not among the units. A future date, or one less than a second old, gives an empty
// text.
QString abbreviatedText(Formatters& formatters, UDate date, UDate toDate)
{
    if (!formatters.components || !formatters.calendar)
        return {};
    std::optional<Component> component = largestComponent(*formatters.calendar, date, toDate,
        { UCAL_YEAR, UCAL_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND }, true);
    if (!component)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // The measure takes the unit over.
    icu::MeasureUnit* unit = createMeasureUnit(component->field, status);
    if (U_FAILURE(status) || !unit)
        return {};
    const icu::Measure measure(icu::Formattable(static_cast<std::int64_t>(component->amount)), unit, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    formatters.components->formatMeasures(&measure, 1, text, position, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

QString absoluteText(Formatters& formatters, UDate date)
{
    if (!formatters.absolute)
        return {};
    icu::UnicodeString text;
    formatters.absolute->format(date, text);
    return toQString(text);
}

} // namespace

// The locale is read once, at construction; a later change of the system's locale does not reach
// this object.
ItemDateFormatter::ItemDateFormatter()
    : ItemDateFormatter(Platform::currentLocale())
{
}

ItemDateFormatter::ItemDateFormatter(std::string locale)
    : m_locale(std::move(locale))
{
}

QString ItemDateFormatter::string(Platform::Timestamp date, const Style& style) const
{
    Formatters& formatters = sharedFormatters(m_locale);
    // Held until the text is complete, since other threads may be using the same locale's
    // formatters.
    std::lock_guard lock(formatters.mutex);
    const UDate udate = toUDate(date);
    if (const auto* relative = std::get_if<Relative>(&style))
        return relativeText(formatters, udate, toUDate(relative->toDate));
    if (const auto* abbreviated = std::get_if<RelativeAbbreviated>(&style))
        return abbreviatedText(formatters, udate, toUDate(abbreviated->toDate));
    return absoluteText(formatters, udate);
}

} // namespace TolvanCore
