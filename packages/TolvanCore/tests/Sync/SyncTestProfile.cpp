/*
 * Builds a test profile: a store in a folder of its own, a sync manager, and a cloud container
 * through which the test watches record uploads. The watching database wraps the fault-injecting
 * one, which wraps a local server, so an upload is noted before an injected fault can stop it. The
 * profile's waiting methods run the main loop until the manager is idle, so tests read like
 * sequential code.
 */
#include "SyncTestProfile.h"

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/LocalCloudContainer.h>

#include "MainLoop.h"

#include <QUuid>

#include <filesystem>

namespace TolvanCore::SyncTesting {

WatchingCloudDatabase::WatchingCloudDatabase(std::shared_ptr<Platform::CloudDatabase> inner)
    : m_inner(std::move(inner))
{
}

std::vector<SentRequest> WatchingCloudDatabase::requests() const
{
    // The list is copied under the lock, so uploads that arrive later don't change what the caller
    // holds.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void WatchingCloudDatabase::setBeforeRecords(std::function<void(const SentRequest&)> hook)
{
    // An upload that has already taken its copy of the old hook still runs that one.
    std::lock_guard lock(m_mutex);
    m_beforeRecords = std::move(hook);
}

Platform::CloudModifyResult<QString> WatchingCloudDatabase::modifyZones(
    const std::vector<QString>& saves, const std::vector<QString>& deletes, const Platform::CancelToken& cancel)
{
    return m_inner->modifyZones(saves, deletes, cancel);
}

Platform::CloudModifyResult<Platform::CloudSubscription> WatchingCloudDatabase::modifySubscriptions(
    const std::vector<Platform::CloudSubscription>& saves, const std::vector<QString>& deletes,
    const Platform::CancelToken& cancel)
{
    return m_inner->modifySubscriptions(saves, deletes, cancel);
}

std::optional<Platform::CloudError> WatchingCloudDatabase::fetchZoneChanges(
    const std::vector<Platform::CloudZoneFetch>& zones, const Platform::CloudFetchSink& sink,
    const Platform::CancelToken& cancel)
{
    return m_inner->fetchZoneChanges(zones, sink, cancel);
}

Platform::CloudRecordsResult WatchingCloudDatabase::modifyRecords(const std::vector<Platform::CloudRecord>& saves,
    const std::vector<Platform::CloudRecordID>& deletes, const PerRecordCallback& perRecord,
    const Platform::CancelToken& cancel)
{
    SentRequest request { saves, deletes };
    std::function<void(const SentRequest&)> hook;
    {
        // The hook is copied and then called outside the lock, so it may itself call `requests` or
        // `setBeforeRecords` without a deadlock.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        hook = m_beforeRecords;
    }
    if (hook)
        hook(request);
    return m_inner->modifyRecords(saves, deletes, perRecord, cancel);
}

// `m_database` is built from `m_faults`, so `m_faults` has to be declared first in the class.
WatchingCloudContainer::WatchingCloudContainer(const std::shared_ptr<Platform::LocalCloudServer>& server, bool hasIdentity)
    : m_faults(std::make_shared<Platform::FaultInjectingCloudContainer>(std::make_shared<Platform::LocalCloudContainer>(
          server, Platform::LocalCloudContainer::Options { .useSessionBus = false })))
    , m_database(std::make_shared<WatchingCloudDatabase>(m_faults->privateDatabase()))
    , m_hasIdentity(hasIdentity)
{
}

std::optional<QString> WatchingCloudContainer::identityToken() const
{
    // Only the token is withheld: `accountStatus` still passes on the inner container's answer.
    return m_hasIdentity ? m_faults->identityToken() : std::nullopt;
}

void WatchingCloudContainer::accountStatus(
    std::function<void(Platform::CloudAccountStatus, const std::optional<Platform::CloudError>&)> callback)
{
    m_faults->accountStatus(std::move(callback));
}

std::unique_ptr<Platform::CloudNotificationRegistration> WatchingCloudContainer::registerForChangeNotifications(
    std::function<void()> onChange, std::function<void(const Platform::CloudError&)> onFailure)
{
    return m_faults->registerForChangeNotifications(std::move(onChange), std::move(onFailure));
}

std::shared_ptr<Platform::LocalCloudServer> openMemoryServer()
{
    auto server = Platform::LocalCloudServer::openMemory(QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_TRUE(server);
    // The failed expectation doesn't end the test, so callers must be ready for null.
    return server ? *server : nullptr;
}

SyncProfile::SyncProfile(const std::shared_ptr<Platform::LocalCloudServer>& server, bool enable, bool hasIdentity)
{
    auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
        std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
    EXPECT_TRUE(opened) << opened.error().message;
    store = std::move(*opened);
    cloud = std::make_shared<WatchingCloudContainer>(server, hasIdentity);
    manager = std::make_unique<SyncManagerImpl>(*store, cloud, retries);
    // Left disabled, the profile lets a test prepare its store before the first run.
    if (enable)
        manager->setEnabled(true);
    waitUntilIdle();
}

// The manager goes first, while the store and the scheduler it was given still exist.
SyncProfile::~SyncProfile() { manager.reset(); }

Platform::Status SyncProfile::sync()
{
    std::optional<Platform::Status> outcome;
    manager->sync([&](Platform::Status status) { outcome = status; });
    // An answer alone isn't enough: the manager must be idle too, so no run is still under way
    // when the caller looks at the store.
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return outcome.has_value() && manager->isIdle(); },
        std::chrono::seconds(60)));
    Platform::drainMainQueue();
    // A run that never answered counts as failed.
    return outcome.value_or(Platform::Error { Platform::CloudErrorCode::InternalError, "no answer" });
}

void SyncProfile::save()
{
    // A failed save returns from here without waiting, but the calling test goes on.
    ASSERT_TRUE(view().save());
    waitUntilIdle();
}

void SyncProfile::waitUntilIdle()
{
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return manager->isIdle(); }, std::chrono::seconds(60)));
    Platform::drainMainQueue();
}

// The item stays unsaved until `save`, so several copies can go into one save.
TextSnippet* SyncProfile::copy(const QString& text)
{
    auto history = fetchOrCreatePasteboardHistory(view());
    EXPECT_TRUE(history);
    TextSnippet* item = TextSnippet::make(text, view());
    item->setTimestamp(Platform::toTimestamp(std::chrono::system_clock::now()));
    item->addToList(**history);
    return item;
}

} // namespace TolvanCore::SyncTesting
