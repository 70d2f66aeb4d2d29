#include <Platform/TerminalEmulators.h>

#include <array>

namespace Platform {

namespace {

// WM_CLASS class names of terminals in common use, as they set them.
constexpr std::array kTerminalWindowClasses {
    "XTerm", "UXTerm", "URxvt", "Rxvt", "Gnome-terminal", "Kgx", "konsole", "Xfce4-terminal", "Mate-terminal",
    "Lxterminal", "Qterminal", "Alacritty", "kitty", "foot", "org.wezfurlong.wezterm", "Terminator", "Tilix",
    "st-256color", "Sakura", "Guake", "Tilda", "terminology", "Eterm", "io.elementary.terminal", "Termite",
    "cool-retro-term", "Ptyxis",
};

} // namespace

bool isTerminalEmulator(const QStringList& desktopFileCategories, const QString& windowClassName)
{
    if (desktopFileCategories.contains(QStringLiteral("TerminalEmulator")))
        return true;
    if (windowClassName.isEmpty())
        return false;
    for (const char* windowClass : kTerminalWindowClasses) {
        if (windowClassName.compare(QLatin1String(windowClass), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace Platform
