#include <TolvanApp/Settings/SettingsWindows.h>

#include <TolvanApp/Settings/AboutView.h>
#include <TolvanApp/Settings/RecordedApplications.h>
#include <TolvanApp/Settings/SettingsWindowController.h>

#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/Shell/LoginItem.h>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanRouting/URLRoute.h>
#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanUI/Window.h>

#include <Platform/ApplicationResolver.h>
#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/NotificationCenter.h>

namespace Tolvan {

SettingsEnvironment programSettingsEnvironment(std::shared_ptr<Platform::UserDefaults> defaults)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Scans come one at a time and are short; the queue lives as long as the
    // program, so a scan never outlives it.
    static const std::unique_ptr<Platform::DispatchQueue> scanQueue
        = Platform::makeSerialQueue(Platform::queueLabel("settings.applications"), Platform::QueuePriority::UserInitiated);

    SettingsEnvironment environment;
    environment.defaults = std::move(defaults);
    environment.loginItem
        = std::make_shared<LoginItemRegistrationImpl>(std::make_shared<LoginItem>(LoginItem::forCurrentUser()));
    environment.syncManager = TolvanDI::DI::resolve(TolvanCore::syncManager);
    environment.accessibility = TolvanDI::DI::resolve(TolvanAccessibilityAccess::accessibilityService);
    environment.globalShortcuts = TolvanDI::DI::resolve(TolvanShortcut::globalShortcutMonitor);
    environment.applications = std::make_shared<Platform::ApplicationResolver>();
    environment.recordedApplications
        = [] { return recordedApplications(*TolvanDI::DI::resolve(TolvanCore::managedObjectContext)); };
    environment.presentAccessibilityAccess = [] {
        // The screen's answer is not needed: the trust stream reports a
        // change within a second.
        (void)TolvanDI::DI::resolve(accessibilityAccessPresenter)->presentEnableAccessibilityAccess();
    };
    environment.openURL = [](const QUrl& url) { TolvanDI::DI::resolve(TolvanAccessibilityAccess::urlRoute)->open(url); };
    environment.eraseHistory = [] { TolvanDI::DI::resolve(TolvanCore::listRepository)->removeAllItems(); };
    environment.mainQueue = &Platform::DispatchQueue::main();
    environment.scanQueue = scanQueue.get();
    environment.notificationCenter = &Platform::NotificationCenter::defaultCenter();
    return environment;
}

std::unique_ptr<QWidget> makeSettingsTopLevelWindow(const SettingsEnvironment& environment)
{
    auto* controller = new SettingsWindowController(environment);
    QWidget* window = controller->window();
    // The window's end ends the controller, its model and the panes: the
    // controller lets go of a window destroyed elsewhere.
    controller->setParent(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return std::unique_ptr<QWidget>(window);
}

QWidget* makeAboutContent(TolvanRouting::URLRoute& router)
{
    return new AboutView(AboutViewModel([&router](const QUrl& url) { router.open(url); }));
}

} // namespace Tolvan
