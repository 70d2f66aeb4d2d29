#include <TolvanApp/Tray/StatusItemHost.h>

#include <Platform/MainThreadCheck.h>

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

namespace Tolvan {

struct SystemTrayStatusItemHost::State {
    QSystemTrayIcon icon;
    QPointer<QMenu> menu;
};

SystemTrayStatusItemHost::SystemTrayStatusItemHost()
    : m_state(std::make_unique<State>())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->icon.setToolTip(QStringLiteral("Tolvan"));
    QObject::connect(&m_state->icon, &QSystemTrayIcon::activated, &m_state->icon,
        [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
            case QSystemTrayIcon::DoubleClick:
                // The X tray reports the second press of a double click
                // only as DoubleClick: it is a left click of its own, so two
                // quick clicks show the panel and hide it again.
                if (onLeftClick)
                    onLeftClick();
                break;
            case QSystemTrayIcon::MiddleClick:
                // The tray opens the context menu on the right button itself.
                if (QMenu* menu = m_state->menu.data(); menu && !menu->isVisible())
                    menu->popup(QCursor::pos());
                break;
            case QSystemTrayIcon::Context:
            case QSystemTrayIcon::Unknown:
                break;
            }
        });
}

SystemTrayStatusItemHost::~SystemTrayStatusItemHost() = default;

void SystemTrayStatusItemHost::setImage(const QImage& image)
{
    m_state->icon.setIcon(QIcon(QPixmap::fromImage(image)));
}

void SystemTrayStatusItemHost::setVisible(bool visible) { m_state->icon.setVisible(visible); }

bool SystemTrayStatusItemHost::isVisible() const { return m_state->icon.isVisible(); }

void SystemTrayStatusItemHost::setMenu(QMenu* menu)
{
    m_state->menu = menu;
    m_state->icon.setContextMenu(menu);
}

} // namespace Tolvan
