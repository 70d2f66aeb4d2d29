#pragma once

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemConfiguration.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/SyncManager.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Cancellable.h>

#include <QString>

#include <memory>
#include <vector>

class QMessageBox;

namespace Platform {
class UserDefaults;
}

namespace Tolvan {

class AppCoordinator;
class StatusItem;

// Brings the system up in a fixed order once the event loop runs, and
// answers the application-level requests: a tolvan: link, a reopen (a second
// start), and quitting.
//
// Main thread only; one instance for the life of the process, made before
// the event loop starts. The coordinator it makes here lives as long.
class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    // A second start without a link: the panel shows.
    void applicationShouldHandleReopen();
    // A tolvan: link, as it arrived.
    void handleURL(const QString& link);
    // Once the main loop has ended, before anything is torn down: the work
    // that runs beside the loop (sync runs, search indexing) ends while the
    // application object, which their answers come back through, and the
    // store's files are still there.
    void stopBackgroundWork();

    AppCoordinator& coordinator() { return *m_appCoordinator; }

private:
    void configureServices();
    void setAnalyticsProperties();
    void configureCoreStore();
    void startApplication();
    // The store started anew over a damaged one: the first window at start
    // says where the old files went.
    void tellOfADamagedStore();
    // The sync server's file was found damaged (at its open or by a run) and
    // moved aside: a window says where it went.
    void observeDamagedSyncServer();

    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::SyncManager>> m_syncManager { TolvanCore::syncManager };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ItemConfiguration>> m_itemConfiguration {
        TolvanCore::itemConfiguration
    };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::PasteboardHistoryManager>> m_pasteboardHistoryManager {
        TolvanCore::pasteboardHistoryManager
    };
    TolvanLogging::InjectedLogger m_logger { "AppDelegate" };
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    std::unique_ptr<AppCoordinator> m_appCoordinator;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<QMessageBox> m_damagedStoreNotice;
    std::unique_ptr<QMessageBox> m_damagedSyncServerNotice;
    std::unique_ptr<QMessageBox> m_refusedShortcutsNotice;
    // Tells the sync server's notices, which come from the sync's thread,
    // whether this delegate still exists once they reach the main queue.
    std::shared_ptr<bool> m_lifetime { std::make_shared<bool>(true) };
    // The services were started: a quit before that has nothing to stop.
    bool m_hasStarted { false };
    // Settings observations kept for the life of the process.
    std::vector<Platform::AnyCancellable> m_observations;
};

} // namespace Tolvan
