#pragma once

#include <TolvanApp/Tray/StatusImages.h>
#include <TolvanApp/Tray/StatusItemHost.h>

#include <Platform/Cancellable.h>
#include <Platform/Scheduler.h>

#include <QObject>

#include <functional>
#include <memory>

class QMenu;

namespace Platform {
class UserDefaults;
}
namespace TolvanCore {
class PasteboardHistoryManager;
}

namespace Tolvan {

class AppMenuProvider;

// The application's icon in the desktop's tray. It shows whether capture
// runs ("0") or is paused ("disabled"), plays the copy frames 1, 2, ... at
// 1/48 s each time an item is captured (a capture during the frames starts
// them over) and ends on the still image; its light or dark form follows the
// desktop's appearance. A left click runs `onClick` (the panel toggles); any
// other click opens the application menu, filled anew for every opening so
// Pause or Resume reads as capture is then. "Show the menu bar icon" in the
// settings hides and shows it at once.
//
// Main thread only. Made once by the coordinator and kept for the process;
// owns its host, its menu and its timer. A missing image leaves the icon
// blank (a missing first frame: no animation); nothing else fails here.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    static constexpr double kFrameInterval = 1.0 / 48.0;

    // `defaults` holds the visibility setting (the process's when null);
    // `scheduler` times the frames (the main run loop when null).
    StatusItem(std::unique_ptr<StatusItemHost> host, std::shared_ptr<const StatusImages> images,
        std::shared_ptr<TolvanCore::PasteboardHistoryManager> historyManager,
        std::shared_ptr<AppMenuProvider> menuProvider, std::shared_ptr<Platform::UserDefaults> defaults = nullptr,
        Platform::Scheduler* scheduler = nullptr);
    ~StatusItem() override;

    std::function<void()> onClick;

    bool isVisible() const { return m_isVisible; }
    // Whether capture runs.
    bool isEnabled() const { return m_isEnabled; }
    // The name of the image shown now.
    const QString& imageName() const { return m_imageName; }
    StatusItemHost& host() const { return *m_host; }
    QMenu& menu() const { return *m_menu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setVisible(bool visible);
    void setEnabled(bool enabled);
    void showImage(const QString& name);
    void showStillImage();
    void playFrame(int frame);

    std::unique_ptr<StatusItemHost> m_host;
    std::shared_ptr<const StatusImages> m_images;
    std::shared_ptr<TolvanCore::PasteboardHistoryManager> m_historyManager;
    std::shared_ptr<AppMenuProvider> m_menuProvider;
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    Platform::Scheduler& m_scheduler;
    std::unique_ptr<QMenu> m_menu;
    bool m_isVisible { true };
    bool m_isEnabled { true };
    QString m_imageName;
    std::unique_ptr<Platform::TimerHandle> m_frameTimer;
    Platform::AnyCancellable m_defaultsObserver;
    Platform::AnyCancellable m_statusObserver;
    Platform::AnyCancellable m_captureObserver;
};

} // namespace Tolvan
