/*
 * Converts the history's duration in days into a text and a slider position, and a position back
 * into days. Days, weeks and months fill the stretches from 1 up to 4, a year sits at 4, and 0
 * days, meaning unlimited, sits at 5. The duration is read from the history on first need and then
 * kept, so the conversions share one value.
 */
#include <TolvanCore/PasteboardHistoryCapacity.h>

#include <TolvanCore/PasteboardHistory.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/DurationFormat.h>
#include <Platform/Locale.h>

#include <cmath>

namespace TolvanCore {

namespace {

constexpr qint64 kYear = 365;

// The locale's words for the amount; English words when the locale has no
// format, the bare number as the last resort, never nothing.
QString durationText(qint64 amount, Platform::DurationUnit unit)
{
    for (const std::string& locale : { Platform::currentLocale(), std::string("en") }) {
        if (auto text = Platform::formatDuration(amount, unit, locale))
            return QString::fromStdString(*text);
    }
    return QString::number(amount);
}

bool isTrimmed(QChar character) { return character.isDigit() || character.isSpace() || character == u'.' || character == u','; }

// "1 day" → "Day": the unit's word alone, each word capitalized.
QString unitLabel(Platform::DurationUnit unit)
{
    // The amount 1 asks for the singular form; only the ends are trimmed, so spaces inside a
    // unit's name stay.
    QString text = durationText(1, unit);
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    text = text.mid(begin, end - begin).toLower();
    bool wordStart = true;
    for (QChar& character : text) {
        if (wordStart && character.isLetter())
            character = character.toUpper();
        wordStart = character.isSpace();
    }
    return text;
}

} // namespace

PasteboardHistoryCapacity::PasteboardHistoryCapacity(std::shared_ptr<PasteboardHistory> history)
{
    m_pasteboardHistory.setWrappedValue(std::move(history));
}

qint64 PasteboardHistoryCapacity::duration()
{
    if (!m_duration)
        m_duration = (*m_pasteboardHistory)->capacity();
    return *m_duration;
}

QString PasteboardHistoryCapacity::localizedDescription()
{
    const qint64 days = duration();
    if (days == 0)
        return Localized::General::unlimited();
    if (days >= 1 && days <= 6)
        return durationText(days, Platform::DurationUnit::Day);
    // Whole-number division drops the remainder: 20 days read as 2 weeks.
    if (days >= 7 && days <= 29)
        return durationText(days / 7, Platform::DurationUnit::Week);
    if (days >= 30 && days <= 364)
        return durationText(days / 30, Platform::DurationUnit::Month);
    if (days == kYear)
        return durationText(1, Platform::DurationUnit::Year);
    // Only a synchronised or old store holds other numbers: say them as days.
    return durationText(days, Platform::DurationUnit::Day);
}

double PasteboardHistoryCapacity::sliderValue()
{
    const qint64 days = duration();
    const auto d = static_cast<double>(days);
    if (days >= 1 && days <= 6)
        return 1 + (d - 1) / 6;
    // Inverse of the week branch in daysForSliderValue(): 14 days give 2 + (2 - 1) / 3, about
    // 2.33, which leads back to 14.
    if (days >= 7 && days <= 29)
        return 2 + (d / 7 - 1) / 3;
    if (days >= 30 && days <= 364)
        return 3 + (d / 30 - 1) / 11;
    if (days == kYear)
        return 4;
    if (days == 0)
        return 5;
    // Other durations have no stop; 0 lies below the slider's range, so the knob is held at its
    // lowest position.
    return 0;
}

std::optional<qint64> PasteboardHistoryCapacity::daysForSliderValue(double value)
{
    if (std::isnan(value))
        return std::nullopt;
    // Nothing lies between a year and unlimited, so the knob snaps: 4.4 becomes 4 and 4.5 becomes
    // 5.
    if (value > 4)
        value = std::round(value);
    const auto rounded = [](double number) { return static_cast<qint64>(std::round(number)); };
    if (value >= 1 && value < 2)
        return rounded((value - 1) * 6 + 1);
    if (value >= 2 && value < 3) {
        const qint64 days = rounded((value - 2) * 3 + 1) * 7;
        // Four weeks count as a month, so the stretch joins the next one: 2.9 gives 4 weeks, 28
        // days, and returns 30, the same as position 3.
        return days >= 28 ? 30 : days;
    }
    if (value >= 3 && value < 4) {
        const qint64 days = rounded((value - 3) * 11 + 1) * 30;
        // Twelve months of 30 days make 360, which counts as the year: 3.96 gives 365, while 3.95
        // still gives 11 months, 330 days.
        return days > 345 ? kYear : days;
    }
    if (value == 4)
        return kYear;
    if (value == 5)
        return 0;
    // Positions below 1, or rounding to 6 and more, stand for no duration; the slider's owner then
    // leaves the current one unchanged.
    return std::nullopt;
}

const QStringList& PasteboardHistoryCapacity::stopLabels()
{
    // Listed in the order of positions 1 to 5, and kept in the language of the first call.
    static const QStringList labels {
        unitLabel(Platform::DurationUnit::Day),
        unitLabel(Platform::DurationUnit::Week),
        unitLabel(Platform::DurationUnit::Month),
        unitLabel(Platform::DurationUnit::Year),
        Localized::Settings::General::History::forever_(),
    };
    return labels;
}

} // namespace TolvanCore
