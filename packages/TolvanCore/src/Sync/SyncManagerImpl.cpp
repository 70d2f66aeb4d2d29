#include <TolvanCore/Sync/SyncManagerImpl.h>

#include "UntrackedSaves.h"

#include <TolvanCore/Sync/CloudKitUnavailableError.h>
#include <TolvanCore/Sync/SyncAssetFolder.h>

#include <TolvanCore/ItemDateFormatter.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanLocalization/LocalizedString.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/NotificationCenter.h>
#include <Platform/PersistentContainer.h>
#include <Platform/PostgresCloudDatabase.h>
#include <Platform/UndoManager.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <utility>

namespace TolvanCore {

namespace {

QString text(std::string_view key, std::string_view english)
{
    return TolvanLocalization::localizedString(TolvanLocalization::kTableName, key, {}, english);
}

TolvanLogging::InjectedLogger& logger()
{
    static TolvanLogging::InjectedLogger instance { "SyncManager" };
    return instance;
}

// A step stopped by a newer request has not failed: that request runs it
// again. The cloud answers such a stop with its cancellation error.
bool isCancellation(const Platform::Status& outcome, const Platform::CancelToken& cancel)
{
    return cancel.isCancelled()
        || (!outcome && Platform::hasCode(outcome.error(), Platform::CloudErrorCode::OperationCancelled));
}

} // namespace

std::optional<QString> SyncManager::Status::localizedDescription(Platform::Timestamp now) const
{
    if (const auto* synced = std::get_if<Synced>(&state)) {
        const QString when = synced->date
            ? ItemDateFormatter().string(*synced->date, ItemDateFormatter::Relative { now })
            : text("preferences.sync.status.never", "never");
        return text("preferences.sync.status.last-sync", "Synced") + ' ' + when;
    }
    if (const auto* failed = std::get_if<Failed>(&state)) {
        // Retrying never mends a server of another schema: the words say who
        // does, and with which script.
        if (Platform::hasCode(failed->error, Platform::CloudErrorCode::IncompatibleVersion))
            return text("general.error", "Error") + ": "
                + Localized::Preferences::Sync::Status::incompatibleServer(
                    Platform::PostgresCloudDatabase::kUpgradeScript);
        return text("general.error", "Error") + ": " + QString::fromStdString(failed->error.message);
    }
    if (std::holds_alternative<InProgress>(state))
        return text("preferences.sync.status.syncing", "Syncing") + "...";
    return std::nullopt;
}

std::optional<QString> SyncManager::Status::localizedDescription() const
{
    return localizedDescription(Platform::toTimestamp(std::chrono::system_clock::now()));
}

SyncManagerImpl::SyncManagerImpl(Platform::PersistentContainer& store, std::shared_ptr<Platform::CloudContainer> cloud,
    Platform::Scheduler& scheduler)
    : SyncManagerImpl(store, [cloud] { return cloud; }, scheduler)
{
    if (!this->cloud() || !m_cloud->identityToken())
        m_status = Status { Status::Disabled {} };
}

SyncManagerImpl::SyncManagerImpl(Platform::PersistentContainer& store,
    std::function<std::shared_ptr<Platform::CloudContainer>()> makeCloud, Platform::Scheduler& scheduler)
    : m_store(store)
    , m_scheduler(scheduler)
    , m_makeCloud(std::move(makeCloud))
    , m_worker(Platform::makeSerialQueue(Platform::queueLabel("sync"), Platform::QueuePriority::UserInitiated))
    , m_viewContextName(store.viewContext().name())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // A process killed in a run left its asset folder behind.
    enqueue([] { Sync::SyncAssetFolder::removeAbandoned(); });
    // The keys are noted at once, so a download that runs before the
    // tracking step cannot overwrite them. The step reads the save from the
    // store's transaction log, which holds it even if the process dies first.
    m_saveObservation = m_store.viewContext().observeDidSave([this](const Platform::DidSaveNotice& notice) {
        if (!m_isEnabled)
            return;
        for (const auto& [id, keys] : notice.changes.changedKeys)
            m_unsentKeys->add(id.uriRepresentation().toString(), keys);
        m_runCancel.cancel();
        std::unordered_map<Platform::ObjectID, std::vector<std::string>> changed = notice.changes.changedKeys;
        auto keys = m_unsentKeys;
        enqueue([this, changed, keys] {
            trackSaves();
            for (const auto& [id, names] : changed)
                keys->forget(id.uriRepresentation().toString(), names);
        });
        // Always a new request: the one this save cancelled may not have
        // started yet, and a cancelled run never starts.
        sync();
    });
}

void SyncManagerImpl::registerForChangeNotifications()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_notices || !m_isEnabled || m_isStopped || !cloud())
        return;
    auto alive = m_alive;
    const int registration = ++m_noticeRegistration;
    m_notices = m_cloud->registerForChangeNotifications(
        [this, alive] {
            Platform::DispatchQueue::main().async([this, alive] {
                if (!alive->load())
                    return;
                logger()->info("Received remote notification");
                syncForNotice();
            });
        },
        [this, alive, registration](const Platform::CloudError& error) {
            logger()->error("Failed to register for remote notifications: " + error.message);
            // A refused login (a wrong or missing password) is mended by
            // the user while we run: the next run that gets through proves
            // it, and registers again rather than staying deaf until a
            // restart. Other failures are the container's to retry.
            if (error.code != Platform::CloudErrorCode::NotAuthenticated)
                return;
            Platform::DispatchQueue::main().async([this, alive, registration] {
                if (!alive->load() || registration != m_noticeRegistration)
                    return;
                m_notices.reset();
                m_registerAfterNextRun = true;
            });
        });
}

void SyncManagerImpl::syncForNotice()
{
    // A notice only says that a fetch is due: while one run is on its way,
    // any number of further notices ask for one more run after it, which
    // fetches whatever they announced. A flood of notices thus costs two runs.
    if (m_noticeRun != NoticeRun::None) {
        m_noticeRun = NoticeRun::RunningWithOneQueued;
        return;
    }
    m_noticeRun = NoticeRun::Running;
    auto alive = m_alive;
    sync([this, alive](const Platform::Status&) {
        if (!alive->load())
            return;
        const bool queued = std::exchange(m_noticeRun, NoticeRun::None) == NoticeRun::RunningWithOneQueued;
        if (queued)
            syncForNotice();
    });
}

void SyncManagerImpl::scheduleRetry(const Platform::Error& failure)
{
    // Trying again never mends a server of another schema (the status says
    // who does), and while one retry waits, further failures (of runs that
    // saves or notices asked for) leave it as it is.
    if (!m_isEnabled || m_isStopped || Platform::hasCode(failure, Platform::CloudErrorCode::IncompatibleVersion)
        || (m_retry && m_retry->isValid()))
        return;
    // A failure that lasts (a full disk, a server down) is tried less and
    // less often, but never less than every kLongestRetryDelay, so that the
    // history completes soon after it is mended.
    const Platform::Duration delay = m_nextRetryDelay;
    m_nextRetryDelay = std::min(delay * 2, kLongestRetryDelay);
    logger()->info("Sync will be tried again in " + std::to_string(std::lround(delay.count())) + " s");
    auto alive = m_alive;
    m_retry = m_scheduler.scheduleOnce(delay, [this, alive] {
        if (!alive->load())
            return;
        logger()->info("Trying sync again");
        sync();
    });
}

void SyncManagerImpl::forgetRetries()
{
    m_retry.reset();
    m_nextRetryDelay = kFirstRetryDelay;
}

SyncManagerImpl::~SyncManagerImpl()
{
    if (!m_isStopped) {
        cancelEverything();
        // A run waits on the main thread for its merges: keep the loop
        // turning until the worker is done.
        while (m_pending.load() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    m_worker->sync([this] {
        m_untrackedSaves.reset();
        m_engine.reset();
    });
}

void SyncManagerImpl::cancelEverything()
{
    m_isStopped = true;
    m_alive->store(false);
    m_notices.reset();
    m_retry.reset();
    m_runCancel.cancel();
    m_saveObservation.cancel();
}

void SyncManagerImpl::stop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    cancelEverything();
    // A run waits on the main thread for its merges, and its answers and the
    // account's come back through the main queue: keep the loop turning
    // until the worker and the account are done. At quit the application
    // object is still there to turn it; a worker left running would post to
    // a main queue whose application is gone.
    while (!isIdle())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const std::shared_ptr<Platform::CloudContainer>& SyncManagerImpl::cloud()
{
    if (!m_cloud && m_makeCloud) {
        m_cloud = m_makeCloud();
        m_makeCloud = nullptr;
        // Handed to the worker through the queue, which orders it before
        // any step that reads it.
        m_database = m_cloud ? m_cloud->privateDatabase() : nullptr;
    }
    return m_cloud;
}

Sync::SyncEngine& SyncManagerImpl::engine()
{
    if (!m_engine || (!m_engineHasDatabase && m_database)) {
        m_engine.reset();
        m_engine = std::make_unique<Sync::SyncEngine>(m_store, m_database, m_unsentKeys);
        m_engineHasDatabase = m_database != nullptr;
        m_engine->setMaximumRecordsPerRequest(m_maxPerRequest);
    }
    return *m_engine;
}

void SyncManagerImpl::setMaximumRecordsPerRequest(int maximum)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The engine lives on the worker; the size is handed over there.
    enqueue([this, maximum] {
        m_maxPerRequest = maximum;
        if (m_engine)
            m_engine->setMaximumRecordsPerRequest(maximum);
    });
}

Sync::UntrackedSaves& SyncManagerImpl::untrackedSaves()
{
    if (!m_untrackedSaves)
        m_untrackedSaves = std::make_unique<Sync::UntrackedSaves>(m_store, m_viewContextName);
    return *m_untrackedSaves;
}

void SyncManagerImpl::trackSaves()
{
    if (auto tracked = untrackedSaves().trackInto(engine()); !tracked)
        logger()->error("Tracking local changes failed: " + tracked.error().message);
}

void SyncManagerImpl::enqueue(std::function<void()> work)
{
    ++m_pending;
    m_worker->async([this, work = std::move(work)] {
        work();
        --m_pending;
    });
}

void SyncManagerImpl::setStatus(Status status)
{
    m_status = std::move(status);
    if (const auto* failed = std::get_if<Status::Failed>(&m_status.state)) {
        logger()->error("Sync failed: " + failed->error.message);
        reportError(failed->error);
    }
    Platform::NotificationCenter::defaultCenter().post(kDidChangeStatusNotification, this);
}

// The message is the status text's (cloud messages never name a record or
// hold a value); a partial failure's code is that of the item that failed.
void SyncManagerImpl::reportError(const Platform::Error& error)
{
    if (Platform::hasCode(error, Platform::CloudErrorCode::OperationCancelled))
        return;
    m_analytics->log({ "sync_error", { { "error_code", error.code() }, { "error_message", error.message } } });
}

void SyncManagerImpl::setUserProperties()
{
    m_analytics->setUserProperties({ { "sync_enabled", m_isEnabled } });
    // Known once the container is made, and it is made only when needed: a
    // profile with sync off opens no server to learn it.
    if (m_cloud || !m_makeCloud)
        m_analytics->setUserProperties({ { "sync_available", m_cloud && m_cloud->identityToken() } });
}

void SyncManagerImpl::setEnabled(bool isEnabled)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const bool available = isEnabled && cloud() && m_cloud->identityToken();
    m_isEnabled = isEnabled && available;
    if (m_isEnabled) {
        setUserProperties();
        // Saves made while no step could track them (the process ended
        // first) are in the change log before the first run.
        enqueue([this] { trackSaves(); });
        return;
    }
    m_runCancel.cancel();
    forgetRetries();
    enqueue([this] {
        if (auto cleared = engine().clearBookkeeping(); !cleared)
            logger()->error("Clearing the sync state failed: " + cleared.error().message);
        if (auto stopped = untrackedSaves().stopFollowing(); !stopped)
            logger()->error("Clearing the sync state failed: " + stopped.error().message);
    });
    if (auto* undo = m_store.viewContext().undoManager())
        undo->removeAllActions();
    setStatus(Status { Status::Disabled {} });
    setUserProperties();
}

void SyncManagerImpl::sync(Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_isEnabled || m_isStopped) {
        logger()->debug(m_isStopped ? "Sync has stopped" : "Sync is disabled");
        Platform::DispatchQueue::main().async([completion] {
            if (completion)
                completion({});
        });
        return;
    }
    auto alive = m_alive;
    auto awaiting = m_awaitingAccount;
    ++*awaiting;
    m_cloud->accountStatus([this, alive, awaiting, completion](Platform::CloudAccountStatus account,
                               const std::optional<Platform::CloudError>& error) {
        Platform::DispatchQueue::main().async([this, alive, awaiting, completion, account, error] {
            // Counted down once the run is queued, so that the request is
            // never idle between the answer and the queue.
            const auto answered = qScopeGuard([awaiting] { --*awaiting; });
            if (!alive->load())
                return;
            if (account == Platform::CloudAccountStatus::Available) {
                performSync(completion);
                return;
            }
            if (error) {
                logger()->debug("CloudKit is unavailable: " + error->message);
                Platform::Error failure { error->code, error->message };
                setStatus(Status { Status::Failed { failure } });
                scheduleRetry(failure);
                if (completion)
                    completion(failure);
                return;
            }
            if (completion)
                completion(Platform::Error { Platform::CloudErrorCode::NotAuthenticated, "CloudKit is unavailable" });
        });
    });
}

void SyncManagerImpl::performSync(Completion completion)
{
    m_runCancel.cancel();
    m_runCancel = Platform::CancelToken();
    const Platform::CancelToken cancel = m_runCancel;
    const Status found = m_status;
    auto alive = m_alive;
    enqueue([this, alive, cancel, found, completion] {
        auto post = [this, alive](std::function<void()> work) {
            Platform::DispatchQueue::main().async([alive, work = std::move(work)] {
                if (alive->load())
                    work();
            });
        };
        if (cancel.isCancelled()) {
            post([completion] {
                if (completion)
                    completion({});
            });
            return;
        }
        post([this] {
            setStatus(Status { Status::InProgress {} });
        });
        // Every archive of the run is packed in a folder of its own, which
        // goes with the run however it ends. Without one they go to the
        // process's private folder, as before runs had one.
        std::unique_ptr<Sync::SyncAssetFolder> assets;
        if (auto made = Sync::SyncAssetFolder::make())
            assets = std::move(*made);
        else
            logger()->error("The sync asset folder could not be made: " + made.error().message);
        engine().setAssetFolder(assets.get());
        Platform::Status outcome;
        for (int round = 0; round < 2; ++round) {
            if (engine().isSetupNeeded()) {
                if (auto imported = engine().importAll(); !imported)
                    logger()->error("Import failed: " + imported.error().message);
                if (auto setUp = engine().setUp(cancel); !setUp && isCancellation(setUp, cancel))
                    logger()->debug("Setup cancelled");
                else if (!setUp)
                    logger()->error("Setup failed: " + setUp.error().message);
            }
            outcome = engine().run(cancel);
            if (!engine().zoneWasReset())
                break;
        }
        engine().setAssetFolder(nullptr);
        assets.reset();
        const bool cancelled = isCancellation(outcome, cancel);
        post([this, outcome, cancelled, found, completion] {
            if (cancelled)
                setStatus(found);
            else if (outcome) {
                setStatus(Status { Status::Synced { Platform::toTimestamp(std::chrono::system_clock::now()) } });
                forgetRetries();
                if (std::exchange(m_registerAfterNextRun, false))
                    registerForChangeNotifications();
            } else {
                setStatus(Status { Status::Failed { outcome.error() } });
                scheduleRetry(outcome.error());
            }
            if (completion)
                completion(cancelled ? Platform::Status {} : outcome);
        });
    });
}

void SyncManagerImpl::checkCloudKitAvailability(const std::shared_ptr<Platform::CloudContainer>& cloud,
    std::function<void(bool, std::optional<Platform::Error>)> completion)
{
    if (!cloud || !cloud->identityToken()) {
        completion(false, makeCloudKitUnavailableError());
        return;
    }
    cloud->accountStatus([completion](Platform::CloudAccountStatus status, const std::optional<Platform::CloudError>& error) {
        std::optional<Platform::Error> failure;
        if (error)
            failure = Platform::Error { error->code, error->message };
        Platform::DispatchQueue::main().async(
            [completion, status, failure] { completion(status == Platform::CloudAccountStatus::Available, failure); });
    });
}

} // namespace TolvanCore
