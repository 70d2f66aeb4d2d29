/*
 * Checks which background dominantBackgroundColor picks for an attributed string, one table row
 * per situation. A row builds its text from runs, names an appearance and gives the colour
 * expected back. The call runs inside performAsCurrentDrawingAppearance, because text without a
 * foreground and empty text give a different answer in aqua and dark aqua. Where no explicit
 * background wins, the answer is white behind dark text and card grey behind light text.
 */
#include <TolvanUI/DominantBackgroundColor.h>

#include <Platform/Appearance.h>

#include <gtest/gtest.h>

using namespace TolvanUI;
using Platform::AppearanceName;
using Platform::AttributedString;
using Platform::TextAttributes;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kCardGrey(30, 30, 30);

TextAttributes background(const QColor& color)
{
    TextAttributes attributes;
    attributes.backgroundColor = color;
    return attributes;
}

TextAttributes foreground(const QColor& color)
{
    TextAttributes attributes;
    attributes.foregroundColor = color;
    return attributes;
}

// Appends the runs in list order, which the tie rows rely on: the colour met first wins.
AttributedString spans(std::initializer_list<std::pair<const char*, TextAttributes>> parts)
{
    AttributedString text;
    for (const auto& [part, attributes] : parts)
        text.append(QString::fromLatin1(part), attributes);
    return text;
}

struct DominantCase {
    const char* name;
    AttributedString text;
    AppearanceName appearance;
    QColor expected;
};

// Length is weighed in text units per colour, not in runs. In counts_units_across_runs red gets 1
// + 2 = 3, green 3 and the default 1, so red wins the tie as the colour met first; looking only at
// the longest run would give green.
const DominantCase kCases[] = {
    { "black_text_on_nothing_is_white", spans({ { "hello", foreground(Qt::black) } }), AppearanceName::Aqua, Qt::white },
    { "white_text_on_nothing_is_card_grey", spans({ { "hello", foreground(Qt::white) } }), AppearanceName::Aqua, kCardGrey },
    { "six_red_of_ten_win", spans({ { "aaaaaa", background(kRed) }, { "bbbb", {} } }), AppearanceName::Aqua, kRed },
    { "explicit_red_wins_a_tie_with_the_default", spans({ { "aaaaa", background(kRed) }, { "bbbbb", {} } }),
        AppearanceName::Aqua, kRed },
    { "first_met_wins_a_tie_of_explicit_colours", spans({ { "aa", background(kBlue) }, { "bb", background(kGreen) } }),
        AppearanceName::Aqua, kBlue },
    { "counts_units_across_runs",
        spans({ { "a", background(kRed) }, { "bbb", background(kGreen) }, { "cc", background(kRed) }, { "d", {} } }),
        AppearanceName::Aqua, kRed },
    // 7 units without a foreground count as primary content, dark in aqua...
    { "uncoloured_text_is_primary_content_in_aqua", spans({ { "aaa", foreground(Qt::white) }, { "bbbbbbb", {} } }),
        AppearanceName::Aqua, Qt::white },
    // ...and light in dark aqua.
    { "uncoloured_text_is_primary_content_in_dark_aqua", spans({ { "aaa", foreground(Qt::black) }, { "bbbbbbb", {} } }),
        AppearanceName::DarkAqua, kCardGrey },
    { "empty_text_in_aqua", AttributedString(), AppearanceName::Aqua, Qt::white },
    { "empty_text_in_dark_aqua", AttributedString(), AppearanceName::DarkAqua, kCardGrey },
};

void PrintTo(const DominantCase& row, std::ostream* out) { *out << row.name; }

class DominantBackgroundColorTest : public testing::TestWithParam<DominantCase> { };

TEST_P(DominantBackgroundColorTest, TakesTheMostCommonBackground)
{
    QColor found;
    Platform::Appearance(GetParam().appearance).performAsCurrentDrawingAppearance([&] {
        found = dominantBackgroundColor(GetParam().text);
    });
    // Compares packed rgba values, since QColor equality also takes the colour spec into account.
    EXPECT_EQ(found.rgba(), GetParam().expected.rgba()) << found.name(QColor::HexArgb).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, DominantBackgroundColorTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
