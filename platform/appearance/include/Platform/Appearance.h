#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Platform {

enum class AppearanceName {
    Aqua,
    DarkAqua,
    VibrantLight,
    VibrantDark,
    HighContrastAqua,
    HighContrastDarkAqua,
    HighContrastVibrantLight,
    HighContrastVibrantDark,
};

// How a view is drawn: light or dark, vibrant or not, high contrast or not.
// A plain value type.
//
// The desktop has one appearance, read from the application palette: dark
// when the window colour's lightness is below 0.5 (Qt 6.4 has no colour-scheme
// interface). A widget may override it for its whole subtree.
class Appearance {
public:
    constexpr Appearance() = default;
    constexpr explicit Appearance(AppearanceName name)
        : m_name(name)
    {
    }

    constexpr AppearanceName name() const { return m_name; }
    // The name as text ("aqua", "darkAqua", "vibrantLight",
    // "highContrastVibrantDark", ...), for logs and comparisons by name.
    QString nameText() const;
    bool isDark() const;
    bool isVibrant() const;
    bool isHighContrast() const;

    // The desktop's appearance, read from the application palette now.
    static Appearance system();
    // The appearance a widget draws in: the nearest override on its parent
    // chain, else the desktop's. A null widget gets the desktop's.
    static Appearance of(const QWidget* widget);
    // The appearance colours resolve in while drawing: the innermost
    // performAsCurrentDrawingAppearance, else the desktop's. Main thread only.
    static Appearance current();

    // Runs `body` with this appearance as the current drawing appearance, and
    // restores the previous one after, also when `body` throws. Main thread only.
    void performAsCurrentDrawingAppearance(const std::function<void()>& body) const;

    bool operator==(const Appearance&) const = default;

private:
    AppearanceName m_name { AppearanceName::Aqua };
};

} // namespace Platform
