#include <Platform/WindowLevel.h>

#include <Platform/MainThreadCheck.h>

#include <QVariant>
#include <QWidget>

namespace Platform {

namespace {

constexpr const char* kLevelProperty = "tolvanWindowLevel";

} // namespace

void setWindowLevel(QWidget& window, int level)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Qt::WindowFlags flags = window.windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    if (level >= WindowLevel::kFloating)
        flags |= Qt::WindowStaysOnTopHint;
    if (level >= WindowLevel::kScreenSaver)
        flags |= Qt::X11BypassWindowManagerHint;
    window.setProperty(kLevelProperty, level);
    if (flags == window.windowFlags())
        return;
    const bool wasVisible = window.isVisible();
    window.setWindowFlags(flags);
    if (wasVisible)
        window.show();
}

int windowLevel(const QWidget& window)
{
    const QVariant level = window.property(kLevelProperty);
    return level.isValid() ? level.toInt() : WindowLevel::kNormal;
}

} // namespace Platform
