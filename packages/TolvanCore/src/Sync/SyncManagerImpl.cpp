#include <TolvanCore/Sync/SyncManagerImpl.h>

#include <TolvanCore/Sync/CloudKitUnavailableError.h>

#include <TolvanCore/ItemDateFormatter.h>

#include <TolvanLocalization/LocalizedString.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/NotificationCenter.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>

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

} // namespace

std::optional<QString> SyncManager::Status::localizedDescription(Platform::Timestamp now) const
{
    if (const auto* synced = std::get_if<Synced>(&state)) {
        const QString when = synced->date
            ? ItemDateFormatter().string(*synced->date, ItemDateFormatter::Relative { now })
            : text("preferences.sync.status.never", "never");
        return text("preferences.sync.status.last-sync", "Synced") + ' ' + when;
    }
    if (const auto* failed = std::get_if<Failed>(&state))
        return text("general.error", "Error") + ": " + QString::fromStdString(failed->error.message);
    if (std::holds_alternative<InProgress>(state))
        return text("preferences.sync.status.syncing", "Syncing") + "...";
    return std::nullopt;
}

std::optional<QString> SyncManager::Status::localizedDescription() const
{
    return localizedDescription(Platform::toTimestamp(std::chrono::system_clock::now()));
}

SyncManagerImpl::SyncManagerImpl(Platform::PersistentContainer& store, std::shared_ptr<Platform::CloudContainer> cloud)
    : SyncManagerImpl(store, [cloud] { return cloud; })
{
    if (!this->cloud() || !m_cloud->identityToken())
        m_status = Status { Status::Disabled {} };
}

SyncManagerImpl::SyncManagerImpl(Platform::PersistentContainer& store,
    std::function<std::shared_ptr<Platform::CloudContainer>()> makeCloud)
    : m_store(store)
    , m_makeCloud(std::move(makeCloud))
    , m_worker(Platform::makeSerialQueue(Platform::queueLabel("sync"), Platform::QueuePriority::UserInitiated))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The keys are noted at once, so a download that runs before the
    // tracking step cannot overwrite them.
    m_saveObservation = m_store.viewContext().observeDidSave([this](const Platform::DidSaveNotice& notice) {
        if (!m_isEnabled)
            return;
        for (const auto& [id, keys] : notice.changes.changedKeys)
            m_unsentKeys->add(id.uriRepresentation().toString(), keys);
        m_runCancel.cancel();
        Platform::SavedChanges changes = notice.changes;
        auto keys = m_unsentKeys;
        enqueue([this, changes, keys] {
            if (auto tracked = engine().track(changes); !tracked)
                logger()->error("Tracking local changes failed: " + tracked.error().message);
            for (const auto& [id, changed] : changes.changedKeys)
                keys->forget(id.uriRepresentation().toString(), changed);
        });
        // Always a new request: the one this save cancelled may not have
        // started yet, and a cancelled run never starts.
        sync();
    });
}

void SyncManagerImpl::registerForChangeNotifications()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_notices || !m_isEnabled || !cloud())
        return;
    auto alive = m_alive;
    const int registration = ++m_noticeRegistration;
    m_notices = m_cloud->registerForChangeNotifications(
        [this, alive] {
            Platform::DispatchQueue::main().async([this, alive] {
                if (!alive->load())
                    return;
                logger()->info("Received remote notification");
                sync();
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

SyncManagerImpl::~SyncManagerImpl()
{
    m_alive->store(false);
    m_notices.reset();
    m_runCancel.cancel();
    m_saveObservation.cancel();
    // A run waits on the main thread for its merges: keep the loop turning
    // until the worker is done.
    while (m_pending.load() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    m_worker->sync([this] { m_engine.reset(); });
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
    if (const auto* failed = std::get_if<Status::Failed>(&m_status.state))
        logger()->error("Sync failed: " + failed->error.message);
    Platform::NotificationCenter::defaultCenter().post(kDidChangeStatusNotification, this);
}

void SyncManagerImpl::setEnabled(bool isEnabled)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const bool available = isEnabled && cloud() && m_cloud->identityToken();
    m_isEnabled = isEnabled && available;
    if (m_isEnabled)
        return;
    m_runCancel.cancel();
    enqueue([this] {
        if (auto cleared = engine().clearBookkeeping(); !cleared)
            logger()->error("Clearing the sync state failed: " + cleared.error().message);
    });
    if (auto* undo = m_store.viewContext().undoManager())
        undo->removeAllActions();
    setStatus(Status { Status::Disabled {} });
}

void SyncManagerImpl::sync(Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_isEnabled) {
        logger()->debug("Sync is disabled");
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
        Platform::Status outcome;
        for (int round = 0; round < 2; ++round) {
            if (engine().isSetupNeeded()) {
                if (auto imported = engine().importAll(); !imported)
                    logger()->error("Import failed: " + imported.error().message);
                if (auto setUp = engine().setUp(cancel); !setUp)
                    logger()->error("Setup failed: " + setUp.error().message);
            }
            outcome = engine().run(cancel);
            if (!engine().zoneWasReset())
                break;
        }
        const bool cancelled = cancel.isCancelled()
            || (!outcome && Platform::hasCode(outcome.error(), Platform::CloudErrorCode::OperationCancelled));
        post([this, outcome, cancelled, found, completion] {
            if (cancelled)
                setStatus(found);
            else if (outcome) {
                setStatus(Status { Status::Synced { Platform::toTimestamp(std::chrono::system_clock::now()) } });
                if (std::exchange(m_registerAfterNextRun, false))
                    registerForChangeNotifications();
            }
            else
                setStatus(Status { Status::Failed { outcome.error() } });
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
