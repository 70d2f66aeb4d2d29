#include <Platform/SystemAppearanceMonitor.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/AppearancePalette.h>
#include <Platform/MainThreadCheck.h>

#include <QApplication>
#include <QWidget>

namespace Platform {

SystemAppearanceMonitor::SystemAppearanceMonitor(QObject* parent)
    : QObject(parent)
    , m_appearance(Appearance::system())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

SystemAppearanceMonitor::~SystemAppearanceMonitor()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool SystemAppearanceMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const bool desktopChange = event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange;
    if (watched != QCoreApplication::instance() || !desktopChange)
        return false;

    // Overridden subtrees keep their appearance but take the new desktop
    // palette where it has their lightness.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (const auto name = appearanceOverride(widget))
                widget->setPalette(overridePalette(Appearance(*name)));
        }
    }
    const Appearance now = Appearance::system();
    if (now != m_appearance) {
        m_appearance = now;
        emit changed(now);
    }
    return false;
}

} // namespace Platform
