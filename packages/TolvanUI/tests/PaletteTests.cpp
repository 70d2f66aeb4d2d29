/*
 * Resolves palette colours under named appearances and compares them with literal values, then
 * measures text colours against fills for contrast. The tables hold functions that fetch a colour,
 * not the colours, and the parameterised tests call them as they run. Palette entries are shared
 * by the whole process, so a test that assigns to one has to put the old value back before it
 * ends.
 */
#include <TolvanUI/Palette.h>

#include <TolvanUI/ColorOperations.h>

#include <gtest/gtest.h>

using namespace TolvanUI;
using Platform::Appearance;
using Platform::AppearanceName;

namespace {

// Alpha is a fraction here while the other channels run from 0 to 255. Packed by QColor::rgba(),
// 0.6 becomes 153.
QColor rgba(int r, int g, int b, double a = 1.0)
{
    QColor color(r, g, b);
    color.setAlphaF(static_cast<float>(a));
    return color;
}

struct EntryCase {
    const char* name;
    // Returns a const reference, and a function returning a mutable one does not convert to this
    // pointer type. Palette::neutralGray() can be assigned to, so its row wraps it in a lambda
    // without captures, which does convert.
    const Platform::Color& (*entry)();
    QColor light;
    QColor dark;
};

const EntryCase kEntries[] = {
    { "palette_white", [] () -> const Platform::Color& { return Palette::paletteWhite(); }, rgba(255, 255, 255), rgba(255, 255, 255) },
    { "palette_black", [] () -> const Platform::Color& { return Palette::paletteBlack(); }, rgba(0, 0, 0), rgba(0, 0, 0) },
    { "neutral_gray", [] () -> const Platform::Color& { return Palette::neutralGray(); }, rgba(142, 142, 147), rgba(152, 152, 157) },
    { "secondary_content", [] () -> const Platform::Color& { return Palette::secondaryContent(); }, rgba(0, 0, 0, 0.6), rgba(255, 255, 255, 0.6) },
    { "tertiary_content", [] () -> const Platform::Color& { return Palette::tertiaryContent(); }, rgba(0, 0, 0, 0.26), rgba(255, 255, 255, 0.26) },
    { "quaternary_content", [] () -> const Platform::Color& { return Palette::quaternaryContent(); }, rgba(0, 0, 0, 0.1), rgba(255, 255, 255, 0.1) },
    { "faint_content", [] () -> const Platform::Color& { return Palette::faintContent(); }, rgba(0, 0, 0, 0.05), rgba(255, 255, 255, 0.05) },
    { "primary_content", [] () -> const Platform::Color& { return Palette::primaryContent(); }, rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.85) },
    { "card_background", [] () -> const Platform::Color& { return Palette::cardBackground(); }, rgba(255, 255, 255), rgba(30, 30, 30) },
    { "grouped_background", Palette::groupedBackground, rgba(242, 242, 247), rgba(28, 28, 30) },
    { "raised_background", Palette::raisedBackground, rgba(255, 255, 255), rgba(44, 44, 46) },
    { "control_fill", Palette::controlFill, rgba(118, 118, 128, 0.12), rgba(118, 118, 128, 0.24) },
    { "base_grouped_background", Palette::baseGroupedBackground, rgba(242, 242, 247), rgba(0, 0, 0) },
    { "secondary_grouped_background", Palette::secondaryGroupedBackground, rgba(255, 255, 255), rgba(28, 28, 30) },
    { "raised_grouped_background", Palette::raisedGroupedBackground, rgba(242, 242, 247), rgba(44, 44, 46) },
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const EntryCase& row, std::ostream* out) { *out << row.name; }

class PaletteEntryTest : public testing::TestWithParam<EntryCase> { };

// Every light appearance, the light high-contrast ones included, reads the
// light value; every dark one the dark value.
TEST_P(PaletteEntryTest, ResolvesByTheAppearancesLightness)
{
    const Platform::Color& color = GetParam().entry();
    // Both sides are compared as packed 8-bit channels, so two alphas that fall in the same step
    // of 255 count as equal. The appearance's name is added to the message because one row runs
    // through eight of them.
    for (const auto name : { AppearanceName::Aqua, AppearanceName::VibrantLight, AppearanceName::HighContrastAqua,
             AppearanceName::HighContrastVibrantLight })
        EXPECT_EQ(color.resolved(Appearance(name)).rgba(), GetParam().light.rgba()) << Appearance(name).nameText().toStdString();
    for (const auto name : { AppearanceName::DarkAqua, AppearanceName::VibrantDark, AppearanceName::HighContrastDarkAqua,
             AppearanceName::HighContrastVibrantDark })
        EXPECT_EQ(color.resolved(Appearance(name)).rgba(), GetParam().dark.rgba()) << Appearance(name).nameText().toStdString();
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Entries, PaletteEntryTest, testing::ValuesIn(kEntries),
    [](const auto& row) { return std::string(row.param.name); });

// Every text colour of the kit against every fill it is drawn on, in light
// and dark: at least 4.5 : 1, by the relative luminances of what is drawn.
struct TextColourCase {
    const char* name;
    const Platform::Color& (*text)();
};

// Some of these are translucent, so their contrast depends on the fill below. Black at 0.6 over a
// white card is drawn as grey 102, which stands at about 5.7 : 1 against white.
const TextColourCase kTextColours[] = {
    { "label", Palette::label },
    { "secondary_label", Palette::secondaryLabel },
    { "primary_content", [] () -> const Platform::Color& { return Palette::primaryContent(); } },
    { "secondary_content", [] () -> const Platform::Color& { return Palette::secondaryContent(); } },
};

void PrintTo(const TextColourCase& row, std::ostream* out) { *out << row.name; }

class PaletteTextContrastTest : public testing::TestWithParam<TextColourCase> { };

TEST_P(PaletteTextContrastTest, IsLegibleOnEveryFillOfTheKit)
{
    // Static, so the two system colours are made once and shared by the table's rows; the list
    // below keeps their addresses.
    static const Platform::Color window = Platform::Color::system(Platform::SystemColor::WindowBackground);
    static const Platform::Color content = Platform::Color::system(Platform::SystemColor::TextBackground);
    // Holds pointers to unresolved colours, since each fill has to be resolved again for every
    // appearance in the loop.
    const std::pair<const char*, const Platform::Color*> fills[] = {
        { "card", &Palette::cardBackground() },
        { "primary", &Palette::primaryBackground() },
        { "grouped", &Palette::groupedBackground() },
        { "raised", &Palette::raisedBackground() },
        { "base_grouped", &Palette::baseGroupedBackground() },
        { "secondary_grouped", &Palette::secondaryGroupedBackground() },
        { "raised_grouped", &Palette::raisedGroupedBackground() },
        { "window", &window },
        { "content", &content },
    };
    for (const auto name : { AppearanceName::Aqua, AppearanceName::DarkAqua }) {
        const Appearance appearance(name);
        const QColor text = GetParam().text().resolved(appearance);
        for (const auto& [fillName, fill] : fills) {
            const QColor ground = fill->resolved(appearance);
            // An expectation, not an assertion, so one illegible pair does not hide the remaining
            // fills. The alpha is printed beside the hex value because it changes what is drawn.
            EXPECT_GE(contrastRatio(text, ground), kLegibleContrastRatio)
                << appearance.nameText().toStdString() << " on " << fillName << ": " << hexString(text).toStdString()
                << " at " << text.alphaF() << " on " << hexString(ground).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PaletteTextContrastTest, testing::ValuesIn(kTextColours),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PaletteTest, EntriesAreMadeOnceAndShared)
{
    // Compares addresses, not values: two equal colours made by separate calls would fail here.
    EXPECT_EQ(&Palette::controlFill(), &Palette::controlFill());
    const Appearance dark(AppearanceName::DarkAqua);
    EXPECT_EQ(Palette::controlFill().resolved(dark).rgba(), Palette::controlFill().resolved(dark).rgba());
}

TEST(PaletteTest, AnAssignmentIsSeenByEveryLaterReader)
{
    // A copy, not a reference. A reference would follow the assignment below, and restoring from
    // it would leave 1, 2, 3 in place.
    const Platform::Color original = Palette::neutralGray();
    Palette::neutralGray() = QColor(1, 2, 3);
    EXPECT_EQ(Palette::neutralGray().resolved(Appearance(AppearanceName::DarkAqua)), QColor(1, 2, 3));
    // Runs even when the expectation above fails, as EXPECT_EQ does not return. Without it the
    // neutral_gray row would read the changed colour if it ran later in the same process.
    Palette::neutralGray() = original;
}

TEST(PaletteTest, SystemEntriesFollowThePalette)
{
    // The label is checked by its kind, the accent and the primary background by what they resolve
    // to.
    EXPECT_EQ(Palette::label().kind(), Platform::Color::Kind::System);
    EXPECT_EQ(Palette::accent().resolved(Appearance(AppearanceName::Aqua)),
        Platform::Color::system(Platform::SystemColor::ControlAccent).resolved(Appearance(AppearanceName::Aqua)));
    // Primary background's dark value is the window colour itself.
    EXPECT_EQ(Palette::primaryBackground().resolved(Appearance(AppearanceName::DarkAqua)),
        Platform::Color::system(Platform::SystemColor::WindowBackground).resolved(Appearance(AppearanceName::DarkAqua)));
}

} // namespace
