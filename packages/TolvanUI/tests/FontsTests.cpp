/*
 * Checks that text style fonts follow the desktop font, which here is the application-wide
 * QApplication font. A style has a size for a 13-point desktop and is scaled by the desktop's size
 * over 13. Tests change that global font and the fixture restores it, so no test leaks its font
 * into the next. A QApplication has to exist before these tests run.
 */
#include <TolvanUI/Fonts.h>

#include <QApplication>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

// Sets the desktop font for one test and puts the original back after.
class DesktopFontTest : public testing::Test {
protected:
    void TearDown() override { QApplication::setFont(m_original); }
    static void setDesktopPointSize(qreal points)
    {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }

private:
    // Read while the fixture is constructed, before a test body can change the font.
    QFont m_original = QApplication::font();
};

struct StyleCase {
    const char* name;
    TextStyle style;
    qreal points;
    QFont::Weight weight;
};

// Sizes at a desktop font of 13 points, where the factor is 1.
const StyleCase kStyles[] = {
    { "large_title", TextStyle::LargeTitle, 26, QFont::Normal },
    { "title1", TextStyle::Title1, 22, QFont::Normal },
    { "title2", TextStyle::Title2, 17, QFont::Normal },
    { "title3", TextStyle::Title3, 15, QFont::Normal },
    { "headline", TextStyle::Headline, 13, QFont::DemiBold },
    { "subheadline", TextStyle::Subheadline, 11, QFont::Normal },
    { "body", TextStyle::Body, 13, QFont::Normal },
    { "callout", TextStyle::Callout, 12, QFont::Normal },
    { "footnote", TextStyle::Footnote, 10, QFont::Normal },
    { "caption1", TextStyle::Caption1, 10, QFont::Normal },
    { "caption2", TextStyle::Caption2, 10, QFont::Normal },
};

void PrintTo(const StyleCase& row, std::ostream* out) { *out << row.name; }

class TextStyleTest : public DesktopFontTest, public testing::WithParamInterface<StyleCase> { };

TEST_P(TextStyleTest, ScalesItsTableSizeByTheDesktopFont)
{
    setDesktopPointSize(13);
    EXPECT_DOUBLE_EQ(preferredFont(GetParam().style).pointSizeF(), GetParam().points);
    EXPECT_EQ(preferredFont(GetParam().style).weight(), GetParam().weight);
    // 19.5 / 13 = 1.5, so large title goes from 26 to 39 points.
    setDesktopPointSize(19.5);
    EXPECT_DOUBLE_EQ(pointSize(GetParam().style), GetParam().points * 1.5);
    EXPECT_DOUBLE_EQ(preferredFont(GetParam().style).pointSizeF(), GetParam().points * 1.5);
}

INSTANTIATE_TEST_SUITE_P(Styles, TextStyleTest, testing::ValuesIn(kStyles),
    [](const auto& row) { return std::string(row.param.name); });

using FontsTest = DesktopFontTest;

TEST_F(FontsTest, EveryReadAsksTheDesktopAgain)
{
    setDesktopPointSize(13);
    // A copy taken now must not change when the desktop font does later.
    const QFont before = Fonts::body();
    QFont desktop = QApplication::font();
    desktop.setFamily(QStringLiteral("Serif"));
    desktop.setPointSizeF(10);
    QApplication::setFont(desktop);
    const QFont after = Fonts::body();
    EXPECT_DOUBLE_EQ(before.pointSizeF(), 13);
    EXPECT_DOUBLE_EQ(after.pointSizeF(), 10);
    EXPECT_EQ(after.family(), QApplication::font().family());
}

TEST_F(FontsTest, WeightVariantsAreTheDesktopFontAtTheSameSize)
{
    // The family of the font passed in is not kept: the result has the desktop's family at this
    // font's 13 points.
    QFont other(QStringLiteral("Monospace"));
    other.setPointSizeF(13);
    const QFont bold = semibold(other);
    EXPECT_EQ(bold.family(), QApplication::font().family());
    EXPECT_DOUBLE_EQ(bold.pointSizeF(), 13);
    EXPECT_EQ(bold.weight(), QFont::DemiBold);
    EXPECT_EQ(medium(Fonts::callout()).weight(), QFont::Medium);
    EXPECT_EQ(Fonts::boldTitle2().weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(Fonts::boldTitle2().pointSizeF(), Fonts::title2().pointSizeF());
}

TEST_F(FontsTest, DesktopFontInPixelsCountsThreeQuartersOfAPointEach)
{
    QFont desktop = QApplication::font();
    // Setting a pixel size leaves the font without a point size, so 26 × 0.75 = 19.5 must be
    // worked out from the pixels. The factor is then 1.5, and body is 13 × 1.5 = 19.5.
    desktop.setPixelSize(26); // 19.5 points
    QApplication::setFont(desktop);
    EXPECT_DOUBLE_EQ(pointSize(TextStyle::Body), 19.5);
}

} // namespace
