#include <TolvanApp/AppDelegate.h>

#include <TolvanApp/AppConfiguration.h>
#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/RegisteredDefaults.h>
#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/Shell/AppCoordinator.h>
#include <TolvanApp/Shell/DamagedStoreNotice.h>
#include <TolvanApp/Shell/LaunchBookkeeping.h>
#include <TolvanApp/Shell/LoginItem.h>
#include <TolvanApp/Shell/ShellWindows.h>
#include <TolvanApp/Shell/SnippetEditorRoute.h>
#include <TolvanApp/Shell/SoundFeedback.h>
#include <TolvanApp/Shell/MainWindowControllerPanel.h>
#include <TolvanApp/Shell/RefusedShortcutsNotice.h>
#include <TolvanApp/Shell/URLCommand.h>
#include <TolvanApp/Tray/StatusItem.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanConfig/DIRegistrations.h>
#include <TolvanConfig/RemoteConfigFetch.h>
#include <TolvanCore/ColorsMigrator.h>
#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanDI/DI.h>
#include <TolvanLogging/LoggingConfiguration.h>

#include <Platform/BuildInfo.h>
#include <Platform/DispatchQueue.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/NotificationCenter.h>
#include <Platform/SoundPlayer.h>
#include <Platform/UserDefaults.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>

namespace Tolvan {

namespace {

// Info, unless TOLVAN_LOG_LEVEL=debug asks for the lines that say why a copy
// was passed over (kept out of the log by default: they name applications).
TolvanLogging::LogLevel minimumLogLevel()
{
    if (qEnvironmentVariable("TOLVAN_LOG_LEVEL") == QLatin1String("debug"))
        return TolvanLogging::LogLevel::debug;
    return TolvanLogging::LogLevel::info;
}

} // namespace

AppDelegate::AppDelegate()
    : m_defaults(Platform::UserDefaults::standard())
{
    AppCoordinator::Environment environment;
    environment.defaults = m_defaults;
    environment.runningVersion = runningVersion();
    environment.makeMainPanel = [] { return std::make_unique<MainWindowControllerPanel>(); };
    // The stack panel and the what's-new window are wired where they are built.
    environment.makeStackPanel = makeStackPanel;
    environment.showWhatsNew = showWhatsNew;
    environment.setOpenAtLogin = [](bool isEnabled) { return LoginItem::forCurrentUser().setEnabled(isEnabled); };
    environment.hasModalWindow = [] { return QApplication::activeModalWidget() != nullptr; };
    environment.activateApplication = [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
    };
    environment.tellOfRefusedShortcuts = [this](const std::vector<AppCoordinator::RefusedShortcut>& refused) {
        m_refusedShortcutsNotice = makeRefusedShortcutsNotice(refused);
        m_refusedShortcutsNotice->show();
        m_refusedShortcutsNotice->raise();
        m_refusedShortcutsNotice->activateWindow();
    };
    environment.soundFeedback = std::make_unique<SoundFeedback>(std::shared_ptr<Platform::SoundPlayer>(Platform::makeCanberraSoundPlayer()),
        m_defaults, SoundFeedback::installedSoundsFolder());
    m_appCoordinator = std::make_unique<AppCoordinator>(std::move(environment));
    // Every way out of the event loop ends here first: open editors close
    // through their own close, which saves.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { TolvanDI::DI::resolve(snippetEditorRoute)->closeAll(); });
    // Qt turns a window's loss of the keyboard into the application's a
    // moment later, and closes any open menu (the tray's) as it does: the
    // debug log says when.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
        [this, lifetime = std::weak_ptr<bool>(m_lifetime)](Qt::ApplicationState state) {
            if (lifetime.expired())
                return;
            m_logger->debug(state == Qt::ApplicationActive ? "The application is active" : "The application is inactive");
        });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    configureServices();
    m_hasStarted = true;
    startApplication();
}

void AppDelegate::stopBackgroundWork()
{
    if (!m_hasStarted)
        return;
    // Sync first: its last tracking step may still save, which the indexer
    // would then be told of.
    (*m_syncManager)->stop();
    TolvanDI::DI::resolve(TolvanCore::searchService)->stopIndexing();
}

void AppDelegate::applicationShouldHandleReopen()
{
    m_appCoordinator->showMainWindow();
}

void AppDelegate::handleURL(const QString& link)
{
    const auto command = urlCommand(link);
    if (!command) {
        // The link itself stays out of the log: it may carry anything.
        m_logger->debug("A link that names no command was turned down");
        return;
    }
    switch (*command) {
    case URLCommand::OpenSettings:
        openSettingsWindow();
        break;
    case URLCommand::ShowAbout:
        showAboutWindow();
        break;
    }
}

void AppDelegate::configureServices()
{
    registerDefaults(*m_defaults);

    TolvanLogging::loggingConfiguration().set(minimumLogLevel());
    // Dropped under the minimum level; it shows only where the level is lowered.
    m_logger->debug("Logging initialized");

    setAnalyticsProperties();
    TolvanConfig::startRemoteConfigFetch(*TolvanDI::DI::resolve(TolvanConfig::remoteConfigProvider), m_logger.logger());
    configureCoreStore();
}

void AppDelegate::setAnalyticsProperties()
{
    TolvanAnalytics::analyticsConfiguration().set({ true, m_defaults });
    (*m_analytics)->setUserProperties({ { "app_distribution_type", "AppStore" } });
    m_observations.push_back(m_defaults->observe(Settings::enableDirectZorir().key,
        [this](const std::optional<Platform::DefaultsValue>& value) {
            // The delivery itself, not the default: a setting never written
            // is sent without a value.
            std::optional<TolvanAnalytics::AnalyticsPropertyValue> enabled;
            if (value && value->asBoolean())
                enabled = *value->asBoolean();
            (*m_analytics)->setUserProperties({ { "direct_zorir_enabled", enabled } });
        }));
}

void AppDelegate::configureCoreStore()
{
    TolvanCore::CoreConfiguration configuration;
    configuration.storeURL = AppConfiguration::storeURL();
    configuration.cloudKitContainerIdentifier = "iCloud." + std::string(Platform::kBundleIdentifier);
    configuration.defaults = m_defaults;
    TolvanCore::coreConfiguration().set(std::move(configuration));
    m_observations.push_back(
        m_defaults->observe(Settings::linkPreviews().key, [this](const std::optional<Platform::DefaultsValue>&) {
            // Read again rather than trusting the delivery: the table's read
            // gives the default (on) when nothing, or something that is no
            // flag, is stored.
            (*m_itemConfiguration)->setLinkPreviewsEnabled(Settings::read(*m_defaults, Settings::linkPreviews()));
        }));
}

void AppDelegate::startApplication()
{
    // Links reach handleURL over the session bus, claimed before this
    // delegate started; the login item keeps no bookkeeping to migrate.
    const auto storedVersion = Settings::read(*m_defaults, Settings::lastLaunchedVersion());
    const SemanticVersion running = runningVersion();
    logLaunch(**m_analytics, storedVersion, running);
    // Linux shows no menu bar, but the menu's keys work in the panel: once
    // installed, the shortcut recorder refuses them instead of letting a
    // global grab take them from every other program.
    installApplicationMainMenu();
    // The tray's icon, its left click toggling the panel.
    m_statusItem = installStatusItem(*m_appCoordinator);
    m_appCoordinator->start();
    tellOfADamagedStore();
    Settings::write(*m_defaults, Settings::lastLaunchedVersion(), running);
    (*m_pasteboardHistoryManager)->start();
    // Made now so that it already follows the active window when one of our
    // windows first takes the focus: the window the user leaves then is the
    // one a paste goes back to.
    TolvanDI::DI::resolve(applicationActivation);
    observeDamagedSyncServer();
    (*m_syncManager)->setEnabled(Settings::read(*m_defaults, Settings::enableSync()));
    (*m_syncManager)->sync();
    (*m_syncManager)->registerForChangeNotifications();
    TolvanCore::ColorsMigrator::migrateIfNeeded();
    m_logger->info("Tolvan " + std::string(Platform::kShortVersion) + " started");
}

void AppDelegate::tellOfADamagedStore()
{
    const auto& movedAside = TolvanDI::DI::resolve(TolvanCore::persistentStack)->damagedStoreSet();
    if (!movedAside)
        return;
    m_damagedStoreNotice = makeDamagedStoreNotice(*movedAside);
    m_damagedStoreNotice->show();
    m_damagedStoreNotice->raise();
    m_damagedStoreNotice->activateWindow();
}

void AppDelegate::observeDamagedSyncServer()
{
    std::weak_ptr<bool> lifetime = m_lifetime;
    m_observations.push_back(Platform::NotificationCenter::defaultCenter().observe(
        Platform::kLocalCloudServerDidMoveDamagedFile, nullptr, [this, lifetime](const Platform::Notification& notice) {
            const QString* folder = notice.value<QString>(Platform::kLocalCloudServerMovedFolderKey);
            if (!folder)
                return;
            Platform::DispatchQueue::main().async([this, lifetime, path = folder->toStdString()] {
                if (lifetime.expired())
                    return;
                m_damagedSyncServerNotice = makeDamagedSyncServerNotice(path);
                m_damagedSyncServerNotice->show();
                m_damagedSyncServerNotice->raise();
                m_damagedSyncServerNotice->activateWindow();
            });
        }));
}

} // namespace Tolvan
