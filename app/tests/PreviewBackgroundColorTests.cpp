/*
 * Checks which background colour a copied text's preview gets in the light and dark appearance.
 * Each row pairs a preview, or none, with an appearance and the colour expected, and one
 * parameterised test compares them.
 */
#include <TolvanApp/PreviewBackgroundColor.h>

#include <Platform/Appearance.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Tolvan {
namespace {

using Platform::AppearanceName;
using Platform::AttributedString;
using Platform::TextAttributes;

const QColor kCardDark(30, 30, 30);

// An absent argument leaves the attribute as TextAttributes makes it, so a row can tell "not set"
// from a colour that was set.
TextAttributes attributes(std::optional<QColor> foreground, std::optional<QColor> background)
{
    TextAttributes result;
    if (foreground)
        result.foregroundColor = *foreground;
    if (background)
        result.backgroundColor = *background;
    return result;
}

struct ColourCase {
    const char* name;
    std::optional<AttributedString> preview;
    AppearanceName appearance;
    QColor expected;
};

// A highlight counts only when it is opaque: yellow with alpha 128 of 255 gives way to the card
// colour, while (40, 90, 200) is used as it is, even in dark.
const ColourCase kColourCases[] = {
    { "plain_text_is_the_card_colour_in_light", AttributedString("notes"), AppearanceName::Aqua, Qt::white },
    { "plain_text_is_the_card_colour_in_dark", AttributedString("notes"), AppearanceName::DarkAqua, kCardDark },
    { "no_preview_is_the_card_colour", std::nullopt, AppearanceName::Aqua, Qt::white },
    { "white_text_without_background_is_dark_grey",
        AttributedString("code", attributes(Qt::white, std::nullopt)), AppearanceName::Aqua, kCardDark },
    { "translucent_highlight_is_the_card_colour",
        AttributedString("marked", attributes(std::nullopt, QColor(255, 255, 0, 128))), AppearanceName::Aqua,
        Qt::white },
    { "opaque_highlight_is_that_colour",
        AttributedString("marked", attributes(std::nullopt, QColor(40, 90, 200))), AppearanceName::DarkAqua,
        QColor(40, 90, 200) },
};

class PreviewBackgroundColorTest : public testing::TestWithParam<ColourCase> {};

TEST_P(PreviewBackgroundColorTest, MatchesTheCopiedText)
{
    QColor found;
    // The card colour depends on the current drawing appearance, so the call has to happen inside
    // this callback; only the result is carried out.
    Platform::Appearance(GetParam().appearance).performAsCurrentDrawingAppearance([&] {
        found = previewBackgroundColor(GetParam().preview);
    });
    // rgba() compares the 8-bit channels including alpha, whereas QColor's own equality also looks
    // at how the colour was specified.
    EXPECT_EQ(found.rgba(), GetParam().expected.rgba()) << found.name(QColor::HexArgb).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewBackgroundColorTest, testing::ValuesIn(kColourCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
