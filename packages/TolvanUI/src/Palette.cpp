/*
 * Supplies the shared colours of the user interface, each made on first read and then returned by
 * reference. Some are fixed, some pair a light with a dark value, and some come from the
 * platform's system colours. Accessors that return a plain Color& hand out the one shared object,
 * so an assignment through it reaches all later readers; the const ones rule that out.
 */
#include <TolvanUI/Palette.h>

namespace TolvanUI::Palette {

using Platform::Color;
using Platform::SystemColor;

namespace {

// Channels run from 0 to 255 but alpha from 0 to 1; left out, it means opaque.
Color rgb(int red, int green, int blue, double alpha = 1.0)
{
    QColor color(red, green, blue);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Light comes first; swapped arguments would still compile and invert the colour.
Color pair(const Color& light, const Color& dark) { return Color::dynamic(light, dark); }

} // namespace

// Function-local statics: made once on first read, safely from any thread.
Color& paletteWhite()
{
    static Color color = rgb(255, 255, 255);
    return color;
}

Color& paletteBlack()
{
    static Color color = rgb(0, 0, 0);
    return color;
}

Color& neutralGray()
{
    static Color color = pair(rgb(142, 142, 147), rgb(152, 152, 157));
    return color;
}

Color& secondaryContent()
{
    // The content colours are black or white at reduced alpha, so they blend with what lies
    // beneath: black at 0.6 over white gives a grey of 102.
    static Color color = pair(rgb(0, 0, 0, 0.6), rgb(255, 255, 255, 0.6));
    return color;
}

Color& tertiaryContent()
{
    static Color color = pair(rgb(0, 0, 0, 0.26), rgb(255, 255, 255, 0.26));
    return color;
}

Color& quaternaryContent()
{
    static Color color = pair(rgb(0, 0, 0, 0.1), rgb(255, 255, 255, 0.1));
    return color;
}

Color& faintContent()
{
    static Color color = pair(rgb(0, 0, 0, 0.05), rgb(255, 255, 255, 0.05));
    return color;
}

Color& paletteBlue()
{
    static Color color = Color::system(SystemColor::Blue);
    return color;
}

Color& paletteGreen()
{
    static Color color = Color::system(SystemColor::Green);
    return color;
}

Color& primaryContent()
{
    static Color color = pair(rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.85));
    return color;
}

Color& cardBackground()
{
    static Color color = pair(rgb(255, 255, 255), rgb(30, 30, 30));
    return color;
}

const Color& accent()
{
    static const Color color = Color::system(SystemColor::ControlAccent);
    return color;
}

const Color& label()
{
    static const Color color = Color::system(SystemColor::Label);
    return color;
}

const Color& separator()
{
    static const Color color = Color::system(SystemColor::Separator);
    return color;
}

const Color& primaryBackground()
{
    // Only the dark side follows the system window colour; the light side stays pure white.
    static const Color color = pair(rgb(255, 255, 255), Color::system(SystemColor::WindowBackground));
    return color;
}

const Color& groupedBackground()
{
    static const Color color = pair(rgb(242, 242, 247), rgb(28, 28, 30));
    return color;
}

const Color& raisedBackground()
{
    static const Color color = pair(rgb(255, 255, 255), rgb(44, 44, 46));
    return color;
}

const Color& controlFill()
{
    // Same grey on both sides, with the alpha doubled for dark. RoundedCloseButton::fillColor
    // holds these numbers separately, so a change here does not reach it.
    static const Color color = pair(rgb(118, 118, 128, 0.12), rgb(118, 118, 128, 0.24));
    return color;
}

const Color& baseGroupedBackground()
{
    // The three grouped levels grow lighter in dark mode, from 0 through 28 to 44 in red, but
    // alternate 242, 255, 242 in light mode.
    static const Color color = pair(rgb(242, 242, 247), rgb(0, 0, 0));
    return color;
}

const Color& secondaryGroupedBackground()
{
    static const Color color = pair(rgb(255, 255, 255), rgb(28, 28, 30));
    return color;
}

const Color& raisedGroupedBackground()
{
    static const Color color = pair(rgb(242, 242, 247), rgb(44, 44, 46));
    return color;
}

const Color& secondaryLabel()
{
    static const Color color = Color::system(SystemColor::SecondaryLabel);
    return color;
}

const Color& tertiaryLabel()
{
    static const Color color = Color::system(SystemColor::TertiaryLabel);
    return color;
}

} // namespace TolvanUI::Palette
