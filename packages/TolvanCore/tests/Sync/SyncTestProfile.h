#pragma once

#include <TolvanCore/Sync/SyncManagerImpl.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanAnalytics/DIRegistrations.h>

#include <Platform/CloudContainer.h>
#include <Platform/CloudDatabase.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "FaultInjectingCloudDatabase.h"
#include "ManualScheduler.h"
#include "RecordingAnalytics.h"
#include "RecordingCrashReporter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace TolvanCore::SyncTesting {

// One modifyRecords request as the database received it.
struct SentRequest {
    std::vector<Platform::CloudRecord> saves;
    std::vector<Platform::CloudRecordID> deletes;
};

// Passes every call on, and keeps each records request; `beforeRecords`
// runs as a request arrives, before it goes further. Thread-safe.
class WatchingCloudDatabase final : public Platform::CloudDatabase {
public:
    explicit WatchingCloudDatabase(std::shared_ptr<Platform::CloudDatabase> inner);

    std::vector<SentRequest> requests() const;
    void setBeforeRecords(std::function<void(const SentRequest&)> hook);

    // CloudDatabase
    Platform::CloudModifyResult<QString> modifyZones(const std::vector<QString>& saves,
        const std::vector<QString>& deletes, const Platform::CancelToken& cancel) override;
    Platform::CloudModifyResult<Platform::CloudSubscription> modifySubscriptions(
        const std::vector<Platform::CloudSubscription>& saves, const std::vector<QString>& deletes,
        const Platform::CancelToken& cancel) override;
    std::optional<Platform::CloudError> fetchZoneChanges(const std::vector<Platform::CloudZoneFetch>& zones,
        const Platform::CloudFetchSink& sink, const Platform::CancelToken& cancel) override;
    Platform::CloudRecordsResult modifyRecords(const std::vector<Platform::CloudRecord>& saves,
        const std::vector<Platform::CloudRecordID>& deletes, const PerRecordCallback& perRecord,
        const Platform::CancelToken& cancel) override;

private:
    std::shared_ptr<Platform::CloudDatabase> m_inner;
    mutable std::mutex m_mutex;
    std::vector<SentRequest> m_requests;
    std::function<void(const SentRequest&)> m_beforeRecords;
};

// A fault-injecting container over an in-memory server whose database is
// watched; it may have no identity, as without a signed-in account.
class WatchingCloudContainer final : public Platform::CloudContainer {
public:
    WatchingCloudContainer(const std::shared_ptr<Platform::LocalCloudServer>& server, bool hasIdentity = true);

    Platform::FaultInjectingCloudContainer& faults() { return *m_faults; }
    WatchingCloudDatabase& watched() { return *m_database; }

    // CloudContainer
    std::optional<QString> identityToken() const override;
    void accountStatus(
        std::function<void(Platform::CloudAccountStatus, const std::optional<Platform::CloudError>&)> callback) override;
    std::shared_ptr<Platform::CloudDatabase> privateDatabase() override { return m_database; }
    std::unique_ptr<Platform::CloudNotificationRegistration> registerForChangeNotifications(
        std::function<void()> onChange, std::function<void(const Platform::CloudError&)> onFailure) override;

private:
    std::shared_ptr<Platform::FaultInjectingCloudContainer> m_faults;
    std::shared_ptr<WatchingCloudDatabase> m_database;
    bool m_hasIdentity;
};

std::shared_ptr<Platform::LocalCloudServer> openMemoryServer();

// One store with its sync manager talking to `server`, switched on unless
// asked otherwise. Its retries wait on `retries`, which only a test moves.
struct SyncProfile {
    explicit SyncProfile(const std::shared_ptr<Platform::LocalCloudServer>& server, bool enable = true,
        bool hasIdentity = true);
    ~SyncProfile();

    Platform::ManagedObjectContext& view() { return store->viewContext(); }
    // One requested run, waited for; its outcome.
    Platform::Status sync();
    // Saves the view context and waits until the tracking and the run it
    // started have ended.
    void save();
    void waitUntilIdle();
    // A new text item on the history, not yet saved.
    TextSnippet* copy(const QString& text);

    template<typename T = Platform::ManagedObject>
    std::vector<T*> all(const char* entity)
    {
        Platform::FetchRequest request(entity);
        auto found = view().fetch(request);
        EXPECT_TRUE(found);
        std::vector<T*> typed;
        for (auto* object : found ? *found : std::vector<Platform::ManagedObject*> {})
            typed.push_back(dynamic_cast<T*>(object));
        return typed;
    }

    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> store;
    std::shared_ptr<WatchingCloudContainer> cloud;
    Platform::FakeClock clock;
    Platform::ManualScheduler retries { clock };
    std::unique_ptr<SyncManagerImpl> manager;
};

// Runs each test inside a mocking scope in which analytics and the crash
// reporter are the fixture's fakes.
class SyncProfileTest : public testing::Test {
protected:
    template<typename Body>
    void run(Body&& body)
    {
        TolvanDI::DI::withMocks([&] {
            TolvanDI::DI::mock(TolvanAnalytics::analytics,
                [this]() -> std::shared_ptr<TolvanAnalytics::Analytics> { return analytics; });
            TolvanDI::DI::mock(TolvanAnalytics::crashReporter,
                [this]() -> std::shared_ptr<TolvanAnalytics::CrashReporter> { return crashReporter; });
            body();
        });
    }

    std::shared_ptr<Platform::LocalCloudServer> server = openMemoryServer();
    std::shared_ptr<TolvanAnalytics::RecordingAnalytics> analytics = std::make_shared<TolvanAnalytics::RecordingAnalytics>();
    std::shared_ptr<TolvanAnalytics::RecordingCrashReporter> crashReporter
        = std::make_shared<TolvanAnalytics::RecordingCrashReporter>();
};

} // namespace TolvanCore::SyncTesting
