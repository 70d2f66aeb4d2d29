#pragma once

#include <Platform/Appearance.h>

#include <QColor>
#include <QColorSpace>

#include <memory>

class QWidget;

namespace Platform {

// Colours the desktop's palette gives, by meaning. Each resolves from the
// palette of the appearance it is resolved for (paletteFor).
enum class SystemColor {
    WindowBackground,
    Label,
    SecondaryLabel,
    TertiaryLabel,
    QuaternaryLabel,
    Separator,
    ControlAccent,
    Text,
    TextBackground,
    Blue,
    Green,
    Red,
    Orange,
    Yellow,
};

// A colour that may depend on the appearance it is drawn in. One of:
// - a fixed colour: a QColor in a colour space (sRGB unless given), resolved
//   into sRGB;
// - a dynamic pair: the light colour for light appearances, the dark one for
//   dark appearances (high-contrast ones included, by their lightness);
// - a system colour, taken from the appearance's palette when resolved.
// Keep a Color rather than a resolved QColor and resolve it while drawing:
// it then follows the desktop turning dark without being set again.
//
// A plain value type, cheap to copy (the pair is shared, immutable).
class Color {
public:
    enum class Kind { Fixed, Dynamic, System };

    // Transparent black.
    Color();
    // Implicit: wherever a Color is asked for, a QColor is a fixed colour.
    Color(const QColor& color);
    Color(const QColor& color, const QColorSpace& space);
    Color(Qt::GlobalColor color);

    static Color dynamic(const Color& light, const Color& dark);
    static Color system(SystemColor role);

    Kind kind() const { return m_kind; }
    // The same colour with its alpha replaced when resolved; stays dynamic.
    Color withAlpha(double alpha) const;

    QColor resolved(const Appearance& appearance) const;
    // In the current drawing appearance. Main thread only.
    QColor resolved() const;
    // In the appearance `widget` draws in.
    QColor resolved(const QWidget* widget) const;

    bool operator==(const Color& other) const;

private:
    struct Pair;

    Kind m_kind { Kind::Fixed };
    QColor m_color;
    QColorSpace m_space;
    std::shared_ptr<const Pair> m_pair;
    SystemColor m_system { SystemColor::Label };
    double m_alpha { -1 }; // below 0: keep the resolved colour's own alpha
};

} // namespace Platform
