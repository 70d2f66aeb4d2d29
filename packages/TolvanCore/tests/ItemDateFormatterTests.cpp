/*
 * Compares the texts made for a date in its three styles: abbreviated relative, full relative and
 * absolute. Each relative row names a locale and an offset; the offset is subtracted from a fixed
 * reference time, and the formatter then measures the result against that same reference. The
 * current time therefore plays no part in the expected texts. The two tables share one row type
 * and one helper, and differ in style and in how they treat equal or later dates.
 */
#include <TolvanCore/ItemDateFormatter.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using TolvanCore::ItemDateFormatter;

namespace {

// Dates are made from local calendar fields, so the expected texts hold in
// every time zone ICU and Qt agree on.
Platform::Timestamp at(const QDateTime& time)
{
    // Goes through milliseconds since the epoch, fine enough for the smallest offset used, 999
    // milliseconds.
    return Platform::Timestamp(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// Noon leaves room for the hour offsets: three hours earlier is 09:00 on the same day.
const QDateTime kReference(QDate(2026, 6, 15), QTime(12, 0), Qt::LocalTime);

// How far before the reference the item's date lies; negative values put
// it after the reference.
struct Offset {
    // Unnamed fields stay 0, so a row states only the units it needs.
    int years = 0;
    int months = 0;
    int days = 0;
    qint64 seconds = 0;
    qint64 milliseconds = 0;
};

Platform::Timestamp before(const Offset& offset)
{
    // Calendar units go first, then exact time. Two months and three days lead from 15 June to 15
    // April and then 12 April; an offset of -5 seconds is negated and gives 12:00:05.
    return at(kReference.addYears(-offset.years)
                  .addMonths(-offset.months)
                  .addDays(-offset.days)
                  .addSecs(-offset.seconds)
                  .addMSecs(-offset.milliseconds));
}

struct Case {
    const char* name;
    const char* locale;
    Offset offset;
    const char* expected;
};

// Makes a new formatter for each row, so no locale or setting carries over from an earlier one.
QString shown(const Case& row, bool abbreviated)
{
    const ItemDateFormatter formatter(row.locale);
    const Platform::Timestamp toDate = at(kReference);
    if (abbreviated)
        return formatter.string(before(row.offset), ItemDateFormatter::RelativeAbbreviated { toDate });
    return formatter.string(before(row.offset), ItemDateFormatter::Relative { toDate });
}

// Test names may hold only letters, digits and underscores and must be unique within a suite,
// which is why the rows are named that way.
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Only the largest whole unit is shown, cut off and not rounded: 90 seconds give 1 min, 13 months
// 1 yr. Less than a second, or a later date, gives an empty text.
const Case kAbbreviatedCases[] = {
    { "same_instant_is_empty", "en_US", {}, "" },
    { "later_date_is_empty", "en_US", { .seconds = -5 }, "" },
    { "later_by_a_year_is_empty", "en_US", { .years = -1 }, "" },
    { "under_one_second_is_empty", "en_US", { .milliseconds = 999 }, "" },
    { "fifty_nine_seconds_in_seconds", "en_US", { .seconds = 59 }, "59 sec" },
    { "sixty_seconds_is_one_minute", "en_US", { .seconds = 60 }, "1 min" },
    { "ninety_seconds_is_one_minute", "en_US", { .seconds = 90 }, "1 min" },
    { "five_hours", "en_US", { .seconds = 5 * 3600 + 30 }, "5 hr" },
    { "three_days_five_hours_is_three_days", "en_US", { .days = 3, .seconds = 5 * 3600 }, "3 days" },
    { "two_months_three_days_is_two_months", "en_US", { .months = 2, .days = 3 }, "2 mths" },
    { "thirteen_months_is_one_year", "en_US", { .months = 13 }, "1 yr" },
    { "one_year_two_months_is_one_year", "en_US", { .years = 1, .months = 2 }, "1 yr" },
    { "german_three_days", "de_DE", { .days = 3, .seconds = 5 * 3600 }, "3 Tg." },
};

class AbbreviatedRelativeDate : public testing::TestWithParam<Case> { };

TEST_P(AbbreviatedRelativeDate, ShowsTheLargestWholeUnit)
{
    EXPECT_EQ(shown(GetParam(), true), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, AbbreviatedRelativeDate, testing::ValuesIn(kAbbreviatedCases), caseName);

// Unlike the short style, this one has words for no difference ("now") and for later dates
// ("tomorrow"). Cutting off still applies: 90 seconds read as 1 minute, and 8 days as last week.
const Case kRelativeCases[] = {
    { "same_instant_is_now", "en_US", {}, "now" },
    { "ninety_seconds_ago", "en_US", { .seconds = 90 }, "1 minute ago" },
    { "three_hours_ago", "en_US", { .seconds = 3 * 3600 }, "3 hours ago" },
    { "one_day_is_yesterday", "en_US", { .days = 1 }, "yesterday" },
    { "two_days_ago", "en_US", { .days = 2 }, "2 days ago" },
    { "eight_days_is_last_week", "en_US", { .days = 8 }, "last week" },
    { "thirteen_months_is_last_year", "en_US", { .months = 13 }, "last year" },
    { "a_day_later_is_tomorrow", "en_US", { .days = -1 }, "tomorrow" },
    { "german_yesterday", "de_DE", { .days = 1 }, "gestern" },
};

class FullRelativeDate : public testing::TestWithParam<Case> { };

TEST_P(FullRelativeDate, UsesTheLanguagesWords)
{
    EXPECT_EQ(shown(GetParam(), false), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FullRelativeDate, testing::ValuesIn(kRelativeCases), caseName);

TEST(AbsoluteDate, ShowsMediumDateAndShortTimeOfTheLocale)
{
    // An afternoon hour and a one-digit day and month bring out the differences: 3:04 with PM in
    // American English, 15:04 and padded 05.01. in German.
    const Platform::Timestamp date = at(QDateTime(QDate(2026, 1, 5), QTime(15, 4), Qt::LocalTime));
    // ICU puts a narrow no-break space before the day period.
    EXPECT_EQ(ItemDateFormatter("en_US").string(date, ItemDateFormatter::Absolute {}),
        QString::fromUtf8("Jan 5, 2026, 3:04\u202fPM"));
    EXPECT_EQ(ItemDateFormatter("de_DE").string(date, ItemDateFormatter::Absolute {}), QStringLiteral("05.01.2026, 15:04"));
}

TEST(AbsoluteDate, DependsOnlyOnTheDate)
{
    const ItemDateFormatter formatter("en_US");
    const Platform::Timestamp date = at(kReference);
    // Serves as the yardstick for the same formatter after a relative call and for a fresh one.
    // The relative call measures from 400 days later, so the date lies in the past and its text is
    // not empty.
    const QString once = formatter.string(date, ItemDateFormatter::Absolute {});
    // A relative call in between reconfigures nothing the absolute text uses.
    EXPECT_FALSE(formatter.string(date, ItemDateFormatter::RelativeAbbreviated { at(kReference.addDays(400)) }).isEmpty());
    EXPECT_EQ(formatter.string(date, ItemDateFormatter::Absolute {}), once);
    EXPECT_EQ(ItemDateFormatter("en_US").string(date, ItemDateFormatter::Absolute {}), once);
}

TEST(ItemDateFormatterLocale, UnknownLocaleStillGivesText)
{
    const ItemDateFormatter formatter("xx_YY");
    // Checks only that some text appears, since the fallback language is left open. Three days
    // earlier is an offset that gives text in a known locale.
    EXPECT_FALSE(formatter.string(before({ .days = 3 }), ItemDateFormatter::RelativeAbbreviated { at(kReference) }).isEmpty());
}

} // namespace
