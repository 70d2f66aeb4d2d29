#include <Platform/Color.h>

#include <Platform/AppearancePalette.h>
#include <Platform/Contrast.h>

#include <QColorTransform>

#include <algorithm>

namespace Platform {

struct Color::Pair {
    Color light;
    Color dark;
};

namespace {

QColor withAlphaOf(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor fixedPair(const Appearance& appearance, QColor light, QColor dark)
{
    return appearance.isDark() ? dark : light;
}

QColor resolveSystem(SystemColor role, const Appearance& appearance)
{
    const QPalette palette = paletteFor(appearance);
    const QColor label = palette.color(QPalette::Active, QPalette::WindowText);
    const bool dark = appearance.isDark();
    switch (role) {
    case SystemColor::WindowBackground: return palette.color(QPalette::Active, QPalette::Window);
    case SystemColor::Label: return label;
    // Lighter than the label, but still read easily on the window, on
    // content, and on the faint tints of the label (up to 5 %) that boxes
    // and rows lay on the window: a desktop's palette decides the greys, so
    // the alpha is raised as far as that palette needs.
    case SystemColor::SecondaryLabel: {
        const QColor window = palette.color(QPalette::Active, QPalette::Window);
        const QColor tinted = QColor::fromRgbF(window.redF() * 0.95f + label.redF() * 0.05f,
            window.greenF() * 0.95f + label.greenF() * 0.05f, window.blueF() * 0.95f + label.blueF() * 0.05f);
        return legibleAtLeastAt(
            label, dark ? 0.55 : 0.5, { window, tinted, palette.color(QPalette::Active, QPalette::Base) });
    }
    case SystemColor::TertiaryLabel: return withAlphaOf(label, 0.26);
    case SystemColor::QuaternaryLabel: return withAlphaOf(label, 0.1);
    case SystemColor::Separator: return withAlphaOf(label, 0.1);
    case SystemColor::ControlAccent: return palette.color(QPalette::Active, QPalette::Highlight);
    case SystemColor::Text: return palette.color(QPalette::Active, QPalette::Text);
    case SystemColor::TextBackground: return palette.color(QPalette::Active, QPalette::Base);
    // Palettes have no named hues; these are the usual light and dark tints.
    case SystemColor::Blue: return fixedPair(appearance, QColor(0, 122, 255), QColor(10, 132, 255));
    case SystemColor::Green: return fixedPair(appearance, QColor(40, 205, 65), QColor(50, 215, 75));
    case SystemColor::Red: return fixedPair(appearance, QColor(255, 59, 48), QColor(255, 69, 58));
    case SystemColor::Orange: return fixedPair(appearance, QColor(255, 149, 0), QColor(255, 159, 10));
    case SystemColor::Yellow: return fixedPair(appearance, QColor(255, 204, 0), QColor(255, 214, 10));
    }
    return label;
}

} // namespace

Color::Color()
    : m_color(0, 0, 0, 0)
    , m_space(QColorSpace::SRgb)
{
}

Color::Color(const QColor& color)
    : m_color(color)
    , m_space(QColorSpace::SRgb)
{
}

Color::Color(const QColor& color, const QColorSpace& space)
    : m_color(color)
    , m_space(space)
{
}

Color::Color(Qt::GlobalColor color)
    : Color(QColor(color))
{
}

Color Color::dynamic(const Color& light, const Color& dark)
{
    Color color;
    color.m_kind = Kind::Dynamic;
    color.m_pair = std::make_shared<const Pair>(Pair { light, dark });
    return color;
}

Color Color::system(SystemColor role)
{
    Color color;
    color.m_kind = Kind::System;
    color.m_system = role;
    return color;
}

Color Color::withAlpha(double alpha) const
{
    Color color = *this;
    color.m_alpha = std::clamp(alpha, 0.0, 1.0);
    return color;
}

QColor Color::resolved(const Appearance& appearance) const
{
    QColor color;
    switch (m_kind) {
    case Kind::Fixed:
        color = m_color;
        if (m_color.isValid() && m_space.isValid() && m_space != QColorSpace(QColorSpace::SRgb))
            color = m_space.transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(m_color);
        break;
    case Kind::Dynamic:
        // Decided by lightness alone, so that the light high-contrast
        // appearances get the light colour, as their light windows need.
        color = (appearance.isDark() ? m_pair->dark : m_pair->light).resolved(appearance);
        break;
    case Kind::System:
        color = resolveSystem(m_system, appearance);
        break;
    }
    if (m_alpha >= 0 && color.isValid())
        color.setAlphaF(static_cast<float>(m_alpha));
    return color;
}

QColor Color::resolved() const
{
    return resolved(Appearance::current());
}

QColor Color::resolved(const QWidget* widget) const
{
    return resolved(Appearance::of(widget));
}

bool Color::operator==(const Color& other) const
{
    if (m_kind != other.m_kind || m_alpha != other.m_alpha)
        return false;
    switch (m_kind) {
    case Kind::Fixed: return m_color == other.m_color && m_space == other.m_space;
    case Kind::Dynamic:
        return m_pair == other.m_pair || (m_pair->light == other.m_pair->light && m_pair->dark == other.m_pair->dark);
    case Kind::System: return m_system == other.m_system;
    }
    return false;
}

} // namespace Platform
