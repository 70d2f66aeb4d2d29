/*
 * Checks the button's size hint, its width inside a layout and its painted colours. The size cases
 * work out the expected width from font metrics and padding. The paint tests render the button
 * into an image, up and then pressed, through one helper that returns the label's opacity and a
 * background pixel.
 */
#include <TolvanUI/TolvanButton.h>

#include <TolvanUI/Fonts.h>

#include <Platform/Color.h>

#include <QApplication>
#include <QHBoxLayout>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

struct SizeCase {
    const char* name;
    TolvanButtonSize size;
    // A lower limit rather than a fixed height: a taller label makes the button grow.
    int minimumHeight;
    // Applies to each side, so it counts twice in the width.
    qreal padding;
};

const SizeCase kSizes[] = {
    { "small", TolvanButtonSize::Small, 28, 12 },
    { "medium", TolvanButtonSize::Medium, 34, 16 },
    { "large", TolvanButtonSize::Large, 50, 20 },
};

void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.name; }

class TolvanButtonSizeTest : public testing::TestWithParam<SizeCase> { };

TEST_P(TolvanButtonSizeTest, InlineButtonIsItsLabelPlusPadding)
{
    TolvanButton button(QStringLiteral("Continue"), TolvanButtonStyle::Filled, GetParam().size, ButtonWidth::Inline);
    // Repeats the button's own choice of font, callout for small and body for the others, in bold.
    // If that choice changes, this has to change with it or the widths no longer agree.
    QFont font = preferredFont(GetParam().size == TolvanButtonSize::Small ? TextStyle::Callout : TextStyle::Body);
    font.setWeight(QFont::Bold);
    const qreal label = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Continue"));
    // The hint is in whole pixels while the label width is fractional, hence the tolerance.
    EXPECT_NEAR(button.sizeHint().width(), label + 2 * GetParam().padding, 1.0);
    EXPECT_EQ(button.sizeHint().height(), GetParam().minimumHeight);
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TolvanButtonSizeTest, testing::ValuesIn(kSizes),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TolvanButtonTest, StretchedButtonTakesTheContainersWidthAndInlineKeepsItsOwn)
{
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    // Margins would take away from the 600 that the stretched button has to fill.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stretched = new TolvanButton(QStringLiteral("Get Started"), TolvanButtonStyle::Filled, TolvanButtonSize::Large,
        ButtonWidth::Stretched);
    auto* inlined = new TolvanButton(QStringLiteral("Skip"), TolvanButtonStyle::Plain, TolvanButtonSize::Large,
        ButtonWidth::Inline);
    layout->addWidget(stretched);
    layout->addWidget(inlined, 0, Qt::AlignHCenter);
    container.resize(600, 200);
    container.show();
    // Applies the layout now, so the widths can be read without running the event loop.
    layout->activate();
    EXPECT_EQ(stretched->width(), 600);
    EXPECT_EQ(inlined->width(), inlined->sizeHint().width());
    EXPECT_LT(inlined->width(), 200);
}

TEST(TolvanButtonTest, TallLabelMakesTheButtonTaller)
{
    const QFont original = QApplication::font();
    QFont huge = original;
    huge.setPointSizeF(60);
    // Has to be set before the button is made, and the hint is read before the old font returns.
    // Leaving the huge font in place would change the sizes in later tests.
    QApplication::setFont(huge);
    TolvanButton button(QStringLiteral("Big"), TolvanButtonStyle::Gray, TolvanButtonSize::Large, ButtonWidth::Inline);
    const int height = button.sizeHint().height();
    QApplication::setFont(original);
    EXPECT_GT(height, 50);
}

// The most opaque label pixel and the background at the button's edge.
struct Drawn {
    int labelAlpha;
    QColor edge;
};

Drawn draw(TolvanButton& button, bool pressed)
{
    // The extra 40 pixels of width keep the sampled edge pixel, 8 from the left, clear of the
    // label.
    button.resize(button.sizeHint().width() + 40, button.sizeHint().height());
    button.setDown(pressed);
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's window background is left out, so the image stays
    // transparent wherever the button itself paints nothing.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int alpha = 0;
    // The middle third is enough to cross the label. The maximum is taken because smoothed glyph
    // edges are only partly opaque.
    for (int x = button.width() / 3; x < 2 * button.width() / 3; ++x) {
        for (int y = 0; y < button.height(); ++y)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    }
    return { alpha, image.pixelColor(8, button.height() / 2) };
}

TEST(TolvanButtonTest, PressingAPlainButtonFadesOnlyItsLabel)
{
    TolvanButton button(QStringLiteral("Not Now"), TolvanButtonStyle::Plain, TolvanButtonSize::Medium, ButtonWidth::Inline);
    const Drawn up = draw(button, false);
    const Drawn down = draw(button, true);
    EXPECT_EQ(up.edge.alpha(), 0);
    EXPECT_EQ(down.edge.alpha(), 0); // a clear background stays clear
    EXPECT_GT(up.labelAlpha, 240);
    // About half of 255, so the pressed label is drawn at half opacity.
    EXPECT_NEAR(down.labelAlpha, 128, 8);
}

TEST(TolvanButtonTest, FilledButtonIsTheAccentDarkenedWhilePressed)
{
    TolvanButton button(QStringLiteral("Allow"), TolvanButtonStyle::Filled, TolvanButtonSize::Large, ButtonWidth::Inline);
    // Resolved for this button, so the expected colour follows the appearance it is drawn in.
    const QColor accent = Platform::Color::system(Platform::SystemColor::ControlAccent).resolved(&button);
    const Drawn up = draw(button, false);
    const Drawn down = draw(button, true);
    EXPECT_NEAR(up.edge.red(), accent.red(), 6);
    EXPECT_NEAR(up.edge.blue(), accent.blue(), 6);
    // Pressing takes about 26 off the blue channel, with 0 as the limit for an accent that has
    // little blue.
    EXPECT_NEAR(down.edge.blue(), std::max(0, accent.blue() - 26), 8);
}

} // namespace
