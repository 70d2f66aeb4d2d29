/*
 * Keeps the tray icon in step with the history manager, the stored visibility setting and the
 * desktop's appearance, and passes left clicks on. Changes of status, background and appearance
 * end in showImage(), which remembers the name of the current image so the same picture can be
 * drawn again in another shade. A new item starts an animation driven by a one-shot timer per
 * frame, and a change of status during it waits for its end.
 */
#include <TolvanApp/Tray/StatusItem.h>

#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/Tray/AppMenuProvider.h>

#include <TolvanCore/PasteboardHistoryManager.h>

#include <Platform/Appearance.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/NotificationCenter.h>
#include <Platform/UserDefaults.h>

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace Tolvan {

// The host, images, history manager and menu provider are used without a check and must be given.
// Null defaults or a null scheduler stand for the standard ones.
StatusItem::StatusItem(std::unique_ptr<StatusItemHost> host, std::shared_ptr<const StatusImages> images,
    std::shared_ptr<TolvanCore::PasteboardHistoryManager> historyManager, std::shared_ptr<AppMenuProvider> menuProvider,
    std::shared_ptr<Platform::UserDefaults> defaults, Platform::Scheduler* scheduler)
    : m_host(std::move(host))
    , m_images(std::move(images))
    , m_historyManager(std::move(historyManager))
    , m_menuProvider(std::move(menuProvider))
    , m_defaults(defaults ? std::move(defaults) : Platform::UserDefaults::standard())
    , m_scheduler(scheduler ? *scheduler : Platform::Scheduler::main())
    , m_menu(std::make_unique<QMenu>())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_isEnabled = m_historyManager->isRunning();
    showStillImage();

    m_host->onLeftClick = [this] {
        if (onClick)
            onClick();
    };
    m_host->onBackgroundChange = [this] { showImage(m_imageName); };
    // Built anew for every opening, so it reads as things are then.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { m_menuProvider->fillMenu(*m_menu); });
    m_menuProvider->fillMenu(*m_menu);
    m_host->setMenu(m_menu.get());

    // The observer holds a weak pointer to the item and its own copy of the defaults, as it may
    // run while the item is going away.
    const QPointer<StatusItem> self(this);
    m_defaultsObserver = m_defaults->observe(Settings::showMenuBarIcon().key,
        [self, defaults = m_defaults](const std::optional<Platform::DefaultsValue>&) {
            // Read through the settings table, which knows the stored form.
            const bool visible = Settings::read(*defaults, Settings::showMenuBarIcon());
            // Observers may be told on another thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, visible] {
                    // Tested here, on the application's thread, because the item may be destroyed
                    // between the queuing of the call and its delivery.
                    if (StatusItem* item = self.data())
                        item->setVisible(visible);
                },
                Qt::AutoConnection);
        });
    auto& notifications = Platform::NotificationCenter::defaultCenter();
    m_statusObserver = notifications.observe(TolvanCore::PasteboardHistoryManager::kDidChangeStatusNotification,
        m_historyManager.get(), [this](const Platform::Notification&) { setEnabled(m_historyManager->isRunning()); });
    m_captureObserver = notifications.observe(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification,
        m_historyManager.get(), [this](const Platform::Notification&) { playFrame(1); });
    qApp->installEventFilter(this);
}

StatusItem::~StatusItem()
{
    // The host goes before the menu it shows.
    m_host.reset();
}

void StatusItem::setVisible(bool visible)
{
    m_isVisible = visible;
    m_host->setVisible(visible);
}

void StatusItem::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
    // A running animation ends on the new still image by itself.
    if (!m_frameTimer || !m_frameTimer->isValid())
        showStillImage();
}

void StatusItem::showImage(const QString& name)
{
    // Stored before the host is asked about its background: the question can itself trigger
    // onBackgroundChange and re-enter this method, which must then draw the new name.
    m_imageName = name;
    // The tray's own background where the host can see it, else the desktop's.
    const bool dark = m_host->isBackgroundDark().value_or(Platform::Appearance::current().isDark());
    const std::optional<QImage> image = m_images->image(name, dark);
    m_host->setImage(image.value_or(QImage()));
}

void StatusItem::showStillImage()
{
    // Cancels a frame still to come and tells setEnabled() that no animation is running.
    m_frameTimer.reset();
    showImage(m_isEnabled ? QStringLiteral("0") : QStringLiteral("disabled"));
}

// Shows one frame and schedules the next, until the images have none for the number. With N frames
// the call for N + 1 finds nothing and returns to the still image.
void StatusItem::playFrame(int frame)
{
    const QString name = QString::number(frame);
    // Only the existence of the frame matters here, so the shade asked for is arbitrary.
    if (!m_images->image(name, false)) {
        showStillImage();
        return;
    }
    showImage(name);
    // Replacing the timer stops a run in progress: a new capture starts over.
    m_frameTimer = m_scheduler.scheduleOnce(Platform::Duration(kFrameInterval), [this, frame] { playFrame(frame + 1); });
}

bool StatusItem::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees the events of its other objects too. Without the first test
    // one change could redraw the icon many times.
    if (watched == qApp && Platform::isAppearanceChange(*event))
        showImage(m_imageName);
    return QObject::eventFilter(watched, event);
}

} // namespace Tolvan
