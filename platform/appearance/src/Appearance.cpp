#include <Platform/Appearance.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/AppearancePalette.h>
#include <Platform/MainThreadCheck.h>

#include <QGuiApplication>
#include <QWidget>

#include <vector>

namespace Platform {

namespace {

// The stack of performAsCurrentDrawingAppearance; main thread only.
std::vector<Appearance>& drawingStack()
{
    static std::vector<Appearance> stack;
    return stack;
}

} // namespace

QString Appearance::nameText() const
{
    switch (m_name) {
    case AppearanceName::Aqua: return QStringLiteral("aqua");
    case AppearanceName::DarkAqua: return QStringLiteral("darkAqua");
    case AppearanceName::VibrantLight: return QStringLiteral("vibrantLight");
    case AppearanceName::VibrantDark: return QStringLiteral("vibrantDark");
    case AppearanceName::HighContrastAqua: return QStringLiteral("highContrastAqua");
    case AppearanceName::HighContrastDarkAqua: return QStringLiteral("highContrastDarkAqua");
    case AppearanceName::HighContrastVibrantLight: return QStringLiteral("highContrastVibrantLight");
    case AppearanceName::HighContrastVibrantDark: return QStringLiteral("highContrastVibrantDark");
    }
    return {};
}

bool Appearance::isDark() const
{
    switch (m_name) {
    case AppearanceName::DarkAqua:
    case AppearanceName::VibrantDark:
    case AppearanceName::HighContrastDarkAqua:
    case AppearanceName::HighContrastVibrantDark:
        return true;
    default:
        return false;
    }
}

bool Appearance::isVibrant() const
{
    switch (m_name) {
    case AppearanceName::VibrantLight:
    case AppearanceName::VibrantDark:
    case AppearanceName::HighContrastVibrantLight:
    case AppearanceName::HighContrastVibrantDark:
        return true;
    default:
        return false;
    }
}

bool Appearance::isHighContrast() const
{
    switch (m_name) {
    case AppearanceName::HighContrastAqua:
    case AppearanceName::HighContrastDarkAqua:
    case AppearanceName::HighContrastVibrantLight:
    case AppearanceName::HighContrastVibrantDark:
        return true;
    default:
        return false;
    }
}

Appearance Appearance::system()
{
    // Without a GUI application there is no desktop palette to follow.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Appearance(AppearanceName::Aqua);
    return Appearance(isDarkPalette(QGuiApplication::palette()) ? AppearanceName::DarkAqua : AppearanceName::Aqua);
}

Appearance Appearance::of(const QWidget* widget)
{
    for (const QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (const auto name = appearanceOverride(ancestor))
            return Appearance(*name);
    }
    return system();
}

Appearance Appearance::current()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto& stack = drawingStack();
    return stack.empty() ? system() : stack.back();
}

void Appearance::performAsCurrentDrawingAppearance(const std::function<void()>& body) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    struct Scope {
        explicit Scope(Appearance appearance) { drawingStack().push_back(appearance); }
        ~Scope() { drawingStack().pop_back(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    } scope(*this);
    body();
}

} // namespace Platform
