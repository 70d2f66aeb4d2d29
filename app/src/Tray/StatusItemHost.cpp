#include <TolvanApp/Tray/StatusItemHost.h>

#include <Platform/MainThreadCheck.h>

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>

namespace Tolvan {

namespace {

// The width of the strip around the icon that shows the tray itself: the
// glyph keeps well inside its square.
constexpr int kBackgroundStrip = 2;
// After the icon shows, the tray takes a moment to embed and paint it.
constexpr int kSampleDelaysMs[] = { 250, 1000 };
// A tray restarted, or given another theme or tint, takes the icon anew
// without a word to it: looked at again every few seconds.
constexpr int kSampleIntervalMs = 3000;

// Dark when the strip's mean colour has a lightness below one half, as a
// desktop palette is judged.
std::optional<bool> isDarkStrip(const QImage& shot)
{
    if (shot.width() <= 2 * kBackgroundStrip || shot.height() <= 2 * kBackgroundStrip)
        return std::nullopt;
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const bool inStrip = x < kBackgroundStrip || y < kBackgroundStrip || x >= shot.width() - kBackgroundStrip
                || y >= shot.height() - kBackgroundStrip;
            if (!inStrip)
                continue;
            const QColor pixel = shot.pixelColor(x, y);
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
            ++count;
        }
    }
    const QColor mean = QColor::fromRgbF(static_cast<float>(red / count), static_cast<float>(green / count),
        static_cast<float>(blue / count));
    return mean.lightnessF() < 0.5;
}

} // namespace

struct SystemTrayStatusItemHost::State {
    QSystemTrayIcon icon;
    QPointer<QMenu> menu;
    std::optional<bool> isBackgroundDark;
    QTimer sampler;
};

SystemTrayStatusItemHost::SystemTrayStatusItemHost()
    : m_state(std::make_unique<State>())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->icon.setToolTip(QStringLiteral("Tolvan"));
    m_state->sampler.setInterval(kSampleIntervalMs);
    QObject::connect(&m_state->sampler, &QTimer::timeout, &m_state->icon, [this] { sampleBackground(); });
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

void SystemTrayStatusItemHost::setVisible(bool visible)
{
    m_state->icon.setVisible(visible);
    if (!visible) {
        m_state->sampler.stop();
        return;
    }
    m_state->sampler.start();
    for (const int delay : kSampleDelaysMs)
        QTimer::singleShot(delay, &m_state->icon, [this] { sampleBackground(); });
}

std::optional<bool> SystemTrayStatusItemHost::isBackgroundDark() const
{
    sampleBackground();
    return m_state->isBackgroundDark;
}

void SystemTrayStatusItemHost::sampleBackground() const
{
    const QRect area = m_state->icon.geometry();
    if (!m_state->icon.isVisible() || !area.isValid())
        return;
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        return;
    const QPoint origin = area.topLeft() - screen->geometry().topLeft();
    const std::optional<bool> dark
        = isDarkStrip(screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height()).toImage());
    if (!dark || dark == m_state->isBackgroundDark)
        return;
    m_state->isBackgroundDark = dark;
    if (onBackgroundChange)
        onBackgroundChange();
}

bool SystemTrayStatusItemHost::isVisible() const { return m_state->icon.isVisible(); }

void SystemTrayStatusItemHost::setMenu(QMenu* menu)
{
    m_state->menu = menu;
    m_state->icon.setContextMenu(menu);
}

} // namespace Tolvan
