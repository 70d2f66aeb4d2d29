#pragma once

#include <TolvanApp/Settings/ExcludableApplication.h>
#include <TolvanApp/Settings/SettingsRoles.h>

#include <TolvanCore/HistoryCapacityItem.h>
#include <TolvanCore/SyncManager.h>

#include <Platform/Published.h>

#include <functional>
#include <memory>
#include <vector>

class QUrl;
class QWidget;

namespace Platform {
class ApplicationResolver;
class DispatchQueue;
class NotificationCenter;
class UserDefaults;
} // namespace Platform

namespace TolvanAccessibilityAccess {
class AccessibilityService;
}

namespace TolvanShortcut {
class GlobalShortcutMonitor;
}

namespace Tolvan {

// What the settings and About windows need of the rest of the program,
// handed to them when they are made, so tests give fakes and the program
// gives the container's services. Every member must be set; the windows
// keep the shared ones alive while they live. Main thread only.
struct SettingsEnvironment {
    std::shared_ptr<Platform::UserDefaults> defaults;
    std::shared_ptr<LoginItemRegistration> loginItem;
    std::shared_ptr<TolvanCore::SyncManager> syncManager;
    std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService> accessibility;
    // The program's global shortcuts, for which of them the desktop refused.
    std::shared_ptr<TolvanShortcut::GlobalShortcutMonitor> globalShortcuts;
    // The desktop files, for the excluded applications and the picker.
    std::shared_ptr<Platform::ApplicationResolver> applications;
    // The applications that items in the history were copied from, with the
    // names and pictures the store keeps: some have no desktop entry (a
    // script's window), and the user names them by what the cards show.
    // Read on the main thread when asked.
    std::function<std::vector<ExcludableApplication>()> recordedApplications;
    // The router's accessibility route: shows the enable-access screen
    // through the shared presenter.
    std::function<void()> presentAccessibilityAccess;
    // The router's link route; every link of the windows goes through it.
    std::function<void(const QUrl&)> openURL;
    // The list repository's removeAllItems.
    std::function<void()> eraseHistory;
    // Later turns of the main queue, and the serial queue the application
    // scan runs on; both outlive the windows.
    Platform::DispatchQueue* mainQueue { nullptr };
    Platform::DispatchQueue* scanQueue { nullptr };
    Platform::NotificationCenter* notificationCenter { nullptr };
    // Makes the history-retention slider of the General pane over the two
    // values the pane owns; unset, the history's own slider (which reads
    // and writes the store's history) is made.
    std::function<QWidget*(Platform::Published<TolvanCore::HistoryCapacityItem>& item,
        Platform::Published<bool>& isSelected, QWidget* parent)>
        makeHistorySlider;
    // The capacity the slider starts from; unset, the history's own.
    std::function<TolvanCore::HistoryCapacityItem()> currentHistoryCapacity;
};

} // namespace Tolvan
