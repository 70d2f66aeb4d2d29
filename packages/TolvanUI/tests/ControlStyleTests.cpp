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

class ControlStyleTest : public testing::TestWithParam<IndicatorCase> {
protected:
    // The most any pixel of the drawn indicator stands out on the window.
    double indicatorContrast(AppearanceName appearance)
    {
        QWidget window;
        QAbstractButton* button = GetParam().make(&window);
        button->setStyle(&m_style);
        button->setChecked(GetParam().checked);
        button->adjustSize();
        Platform::setAppearanceOverride(&window, appearance);
        const QImage shot = button->grab().toImage();
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect indicator = m_style.subElementRect(GetParam().indicator, &option, button);
        const QColor ground = window.palette().color(QPalette::Window);
        double most = 1;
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
    EXPECT_GE(dark, light * 0.95);
}

INSTANTIATE_TEST_SUITE_P(Indicators, ControlStyleTest, testing::ValuesIn(kIndicators),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanUI
