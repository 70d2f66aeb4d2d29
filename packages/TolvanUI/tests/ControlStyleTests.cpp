/*
 * Checks that controls drawn with ControlStyle can be seen, by measuring contrast instead of
 * comparing pictures. One suite renders a radio button and a check box offscreen under a light and
 * a dark appearance and looks for the indicator pixel that stands out most from the window. The
 * other passes palettes of desktop colour schemes through polish() and checks the placeholder and
 * selected text colours that come back. Both rely on contrastRatio() from the colour operations.
 */
#include <TolvanUI/ControlStyle.h>

#include <TolvanUI/ColorOperations.h>

#include <Platform/AppearanceOverride.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace TolvanUI {
namespace {

using Platform::AppearanceName;

// One kind of button to draw. The sub-element must belong to the class that make returns, as it
// tells the style which part of the button to locate.
struct IndicatorCase {
    const char* name;
    std::function<QAbstractButton*(QWidget*)> make;
    QStyle::SubElement indicator;
    bool checked;
};

void PrintTo(const IndicatorCase& row, std::ostream* out) { *out << row.name; }

const IndicatorCase kIndicators[] = {
    { "radio_button", [](QWidget* parent) { return new QRadioButton(QStringLiteral("To clipboard"), parent); },
        QStyle::SE_RadioButtonIndicator, false },
    { "check_box", [](QWidget* parent) { return new QCheckBox(QStringLiteral("Plain text"), parent); },
        QStyle::SE_CheckBoxIndicator, false },
};

// Each measurement builds its own window and button, so nothing carries over between appearances;
// only the style is shared. setStyle() takes no ownership, and the style, a member of the fixture,
// outlives the local window that owns the button.
class ControlStyleTest : public testing::TestWithParam<IndicatorCase> {
protected:
    // The most any pixel of the drawn indicator stands out on the window.
    double indicatorContrast(AppearanceName appearance)
    {
        QWidget window;
        QAbstractButton* button = GetParam().make(&window);
        button->setStyle(&m_style);
        button->setChecked(GetParam().checked);
        // The button is in no layout and never shown, so it needs its size set before it is
        // grabbed and its indicator located.
        button->adjustSize();
        // The override goes on the window and not on the button, so the button and the ground
        // colour read below come from the same appearance.
        Platform::setAppearanceOverride(&window, appearance);
        // grab() renders the widget without a visible window.
        const QImage shot = button->grab().toImage();
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect indicator = m_style.subElementRect(GetParam().indicator, &option, button);
        const QColor ground = window.palette().color(QPalette::Window);
        // 1 is the lowest ratio there is, the one of a colour on itself, so an indicator that was
        // not drawn at all yields 1 and fails the test.
        double most = 1;
        // The maximum is taken because most of the rectangle may be fill or softened edge; one
        // clear outline pixel is enough to set the result.
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                most = std::max(most, contrastRatio(shot.pixelColor(x, y), ground));
        }
        return most;
    }

    ControlStyle m_style;
};

TEST_P(ControlStyleTest, IndicatorStandsOutInDarkAsInLight)
{
    const double light = indicatorContrast(AppearanceName::Aqua);
    const double dark = indicatorContrast(AppearanceName::DarkAqua);
    // Outlines of controls need 3 : 1 to be seen.
    EXPECT_GE(dark, 3.0);
    // Dark may fall at most 5 percent behind light: with 4.0 in light, dark needs 3.8. The fixed
    // floor of 3.0 decides when light is below about 3.16.
    EXPECT_GE(dark, light * 0.95);
}

INSTANTIATE_TEST_SUITE_P(Indicators, ControlStyleTest, testing::ValuesIn(kIndicators),
    [](const auto& row) { return std::string(row.param.name); });

// The colours a scheme hands to the style. Placeholder is judged against base, and highlightedText
// against highlight.
struct SchemeCase {
    const char* name;
    QColor base;
    QColor text;
    QColor placeholder;
    QColor highlight;
    QColor highlightedText;
};

void PrintTo(const SchemeCase& row, std::ostream* out) { *out << row.name; }

// Desktop colour schemes as Qt reads them: a dark KDE scheme names no
// placeholder colour, so Qt's black one stays on a dark field, and puts white
// on its light blue selection; Qt's own light placeholder is the text at half
// strength, under 4 : 1 on white.
const SchemeCase kSchemes[] = {
    { "breeze_dark", QColor(35, 38, 41), QColor(252, 252, 252), QColor(0, 0, 0, 128), QColor(61, 174, 233),
        QColor(252, 252, 252) },
    { "qt_light", QColor(255, 255, 255), QColor(0, 0, 0), QColor(0, 0, 0, 128), QColor(48, 140, 198), QColor(Qt::white) },
    { "legible_already", QColor(255, 255, 255), QColor(0, 0, 0), QColor(90, 90, 90), QColor(0, 80, 160),
        QColor(Qt::white) },
};

class ControlStylePaletteTest : public testing::TestWithParam<SchemeCase> { };

// polish() changes the palette in place, while the checks measure against the row's own base and
// highlight. Breeze dark needs both repairs: its placeholder has about 1.2 : 1 on the field and
// its selected text about 2.4 : 1. The last row starts near 6.9 and 7.9, so it must come back
// unchanged.
TEST_P(ControlStylePaletteTest, PolishedPaletteHasPlaceholdersAndSelectedTextsThatRead)
{
    const SchemeCase& row = GetParam();
    QPalette palette;
    // setColor() without a group fills all groups, so Active and Inactive start out equal and both
    // have to be repaired.
    palette.setColor(QPalette::Base, row.base);
    palette.setColor(QPalette::Text, row.text);
    palette.setColor(QPalette::PlaceholderText, row.placeholder);
    palette.setColor(QPalette::Highlight, row.highlight);
    palette.setColor(QPalette::HighlightedText, row.highlightedText);
    ControlStyle style;
    style.polish(palette);
    for (const auto group : { QPalette::Active, QPalette::Inactive }) {
        const QColor placeholder = palette.color(group, QPalette::PlaceholderText);
        EXPECT_GE(contrastRatio(placeholder, row.base), kLegibleContrastRatio) << hexString(placeholder).toStdString();
        // This is the upper bound: making the placeholder legible by simply using the text colour
        // would fail here.
        EXPECT_LT(contrastRatio(placeholder, row.base), contrastRatio(row.text, row.base)) << "still fainter than text";
        // The condition looks at the scheme's colour before polishing, so the style may replace a
        // colour only when the original was too faint.
        if (contrastRatio(row.placeholder, row.base) >= kLegibleContrastRatio) {
            EXPECT_EQ(placeholder, row.placeholder) << "a legible placeholder is the scheme's own";
        }
        const QColor selected = palette.color(group, QPalette::HighlightedText);
        EXPECT_GE(contrastRatio(selected, row.highlight), kLegibleContrastRatio) << hexString(selected).toStdString();
        if (contrastRatio(row.highlightedText, row.highlight) >= kLegibleContrastRatio) {
            EXPECT_EQ(selected, row.highlightedText) << "a legible selected text is the scheme's own";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ControlStylePaletteTest, testing::ValuesIn(kSchemes),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanUI
