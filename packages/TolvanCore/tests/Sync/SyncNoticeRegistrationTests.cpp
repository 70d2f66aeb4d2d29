#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/Sync/SyncManagerImpl.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/DispatchQueue.h>
#include <Platform/FetchRequest.h>
#include <Platform/LocalCloudContainer.h>
#include <Platform/LocalCloudServer.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "FaultInjectingCloudDatabase.h"
#include "MainLoop.h"
#include "ManualScheduler.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <utility>
#include <vector>

namespace TolvanCore {
namespace {

using Platform::CloudErrorCode;

// A container whose first change registration fails with a chosen code (if
// any), as a listener does whose login is refused; later ones hold the
// change callback for the test to call, as a notice from the server would.
// It counts the account checks, one for every run asked for, and holds
// their answers on request, which keeps a run on its way for as long as the
// test needs.
class RefusingNoticesContainer final : public Platform::CloudContainer {
public:
    using AccountCallback
        = std::function<void(Platform::CloudAccountStatus, const std::optional<Platform::CloudError>&)>;

    RefusingNoticesContainer(std::shared_ptr<Platform::CloudContainer> inner, std::optional<CloudErrorCode> firstFailure)
        : m_inner(std::move(inner))
        , m_firstFailure(firstFailure)
    {
    }

    int registrations = 0;
    std::function<void()> notice;
    std::atomic<int> accountChecks { 0 };
    bool holdsAnswers = false;
    std::vector<AccountCallback> heldAnswers;

    // Lets the held checks through, and every later one at once.
    void releaseAnswers()
    {
        holdsAnswers = false;
        for (AccountCallback& callback : std::exchange(heldAnswers, {}))
            m_inner->accountStatus(std::move(callback));
    }

    std::optional<QString> identityToken() const override { return m_inner->identityToken(); }
    void accountStatus(AccountCallback callback) override
    {
        ++accountChecks;
        if (holdsAnswers)
            heldAnswers.push_back(std::move(callback));
        else
            m_inner->accountStatus(std::move(callback));
    }
    std::shared_ptr<Platform::CloudDatabase> privateDatabase() override { return m_inner->privateDatabase(); }
    std::unique_ptr<Platform::CloudNotificationRegistration> registerForChangeNotifications(
        std::function<void()> onChange, std::function<void(const Platform::CloudError&)> onFailure) override
    {
        if (++registrations == 1 && m_firstFailure) {
            const CloudErrorCode code = *m_firstFailure;
            Platform::DispatchQueue::main().async(
                [onFailure, code] { onFailure(Platform::makeCloudError(code, "refused")); });
        } else {
            notice = std::move(onChange);
        }
        return std::make_unique<Platform::CloudNotificationRegistration>();
    }

private:
    std::shared_ptr<Platform::CloudContainer> m_inner;
    std::optional<CloudErrorCode> m_firstFailure;
};

struct Profile {
    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> store;
    std::shared_ptr<Platform::FaultInjectingCloudContainer> cloud;
    // Retries of failed runs wait here: no test moves it.
    Platform::FakeClock clock;
    Platform::ManualScheduler retries { clock };
    std::unique_ptr<SyncManagerImpl> manager;

    Profile(const std::shared_ptr<Platform::LocalCloudServer>& server,
        std::function<std::shared_ptr<Platform::CloudContainer>(std::shared_ptr<Platform::CloudContainer>)> wrap)
    {
        auto opened = Platform::PersistentContainer::open(
            makeTolvanModel(), std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
        EXPECT_TRUE(opened) << opened.error().message;
        store = std::move(*opened);
        cloud = std::make_shared<Platform::FaultInjectingCloudContainer>(std::make_shared<Platform::LocalCloudContainer>(
            server, Platform::LocalCloudContainer::Options { .useSessionBus = false }));
        manager = std::make_unique<SyncManagerImpl>(*store, wrap(cloud), retries);
        manager->setEnabled(true);
    }

    Platform::Status sync()
    {
        std::optional<Platform::Status> outcome;
        manager->sync([&](Platform::Status status) { outcome = status; });
        EXPECT_TRUE(Platform::runMainLoopUntil([&] { return outcome.has_value() && manager->isIdle(); }));
        Platform::drainMainQueue();
        return outcome.value_or(Platform::Error { CloudErrorCode::InternalError, "no answer" });
    }

    static QByteArray contentOf(TextSnippet* item)
    {
        return item && item->data() ? item->data()->rawPasteboardItems().value_or(QByteArray()) : QByteArray();
    }

    bool holds(const QByteArray& content)
    {
        auto found = store->viewContext().fetch(Platform::FetchRequest("TextSnippet"));
        if (!found)
            return false;
        for (auto* object : *found)
            if (contentOf(dynamic_cast<TextSnippet*>(object)) == content)
                return true;
        return false;
    }
};

struct RegistrationCase {
    const char* name;
    CloudErrorCode failure;
    bool registersAgain;
};

class SyncNoticeRegistrationTest : public testing::TestWithParam<RegistrationCase> { };

// A refused login is the user's to mend (a password stored while Tolvan
// runs): once a run gets through, notices are heard again without a restart.
// Any other failure is left to the container, and nothing registers twice.
TEST_P(SyncNoticeRegistrationTest, ARegistrationRefusedItsLoginIsMadeAgainAfterARunGetsThrough)
{
    auto server = Platform::LocalCloudServer::openMemory(QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(server);
    std::shared_ptr<RefusingNoticesContainer> notices;
    Profile listening(*server, [&](std::shared_ptr<Platform::CloudContainer> inner) {
        notices = std::make_shared<RefusingNoticesContainer>(std::move(inner), GetParam().failure);
        return notices;
    });
    Profile other(*server, [](std::shared_ptr<Platform::CloudContainer> inner) { return inner; });

    // The login still refused: a run that fails registers nothing.
    listening.cloud->setAccountStatus(Platform::CloudAccountStatus::NoAccount);
    listening.manager->registerForChangeNotifications();
    Platform::drainMainQueue();
    EXPECT_FALSE(listening.sync());
    EXPECT_EQ(notices->registrations, 1);

    listening.cloud->setAccountStatus(std::nullopt);
    EXPECT_TRUE(listening.sync());
    EXPECT_TRUE(listening.sync());
    EXPECT_EQ(notices->registrations, GetParam().registersAgain ? 2 : 1);
    if (!GetParam().registersAgain)
        return;

    // The new registration's notice starts a run that brings the other
    // profile's copy.
    auto history = fetchOrCreatePasteboardHistory(other.store->viewContext());
    ASSERT_TRUE(history);
    TextSnippet* copied = TextSnippet::make(QStringLiteral("heard again"), other.store->viewContext());
    copied->addToList(**history);
    const QByteArray content = Profile::contentOf(copied);
    ASSERT_TRUE(other.store->viewContext().save());
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return other.manager->isIdle(); }));
    EXPECT_TRUE(other.sync());
    ASSERT_TRUE(notices->notice);
    notices->notice();
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return listening.holds(content); }));
}

INSTANTIATE_TEST_SUITE_P(Failures, SyncNoticeRegistrationTest,
    testing::Values(RegistrationCase { "refused_login", CloudErrorCode::NotAuthenticated, true },
        RegistrationCase { "no_session_bus", CloudErrorCode::NetworkUnavailable, false }),
    [](const testing::TestParamInfo<RegistrationCase>& row) { return std::string(row.param.name); });

// A notice only says that a fetch is due, and anyone who floods them (a
// busy account, or a server that lets others send on its channel) must not
// start a run for each: while one run is on its way, every further notice
// asks for the same one run after it.
TEST(SyncNoticeBurstTest, ABurstStartsOneRunAtATimeAndOneMoreAfterIt)
{
    auto server = Platform::LocalCloudServer::openMemory(QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(server);
    std::shared_ptr<RefusingNoticesContainer> notices;
    Profile listening(*server, [&](std::shared_ptr<Platform::CloudContainer> inner) {
        notices = std::make_shared<RefusingNoticesContainer>(std::move(inner), std::nullopt);
        return notices;
    });
    Profile other(*server, [](std::shared_ptr<Platform::CloudContainer> inner) { return inner; });
    listening.manager->registerForChangeNotifications();
    Platform::drainMainQueue();
    ASSERT_TRUE(listening.sync());
    auto history = fetchOrCreatePasteboardHistory(other.store->viewContext());
    ASSERT_TRUE(history);
    TextSnippet* copied = TextSnippet::make(QStringLiteral("announced"), other.store->viewContext());
    copied->addToList(**history);
    const QByteArray content = Profile::contentOf(copied);
    ASSERT_TRUE(other.store->viewContext().save());
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return other.manager->isIdle(); }));
    ASSERT_TRUE(other.sync());

    // The first run waits for its account check until the whole burst has
    // been heard, so that every further notice falls into it.
    notices->holdsAnswers = true;
    const int before = notices->accountChecks;
    ASSERT_TRUE(notices->notice);
    for (int sent = 0; sent < 3000; ++sent) {
        notices->notice();
        if (sent % 100 == 0)
            QCoreApplication::processEvents();
    }
    // Posted after the notices, so it runs once every one of them has.
    bool burstHeard = false;
    Platform::DispatchQueue::main().async([&burstHeard] { burstHeard = true; });
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return burstHeard; }));
    EXPECT_EQ(notices->heldAnswers.size(), 1u) << "one run while the burst came in";
    notices->releaseAnswers();
    ASSERT_TRUE(Platform::runMainLoopUntil(
        [&] { return notices->accountChecks - before >= 2 && listening.manager->isIdle(); }));
    // A run of our own goes through the same main queue after the burst's
    // last answer: a third run, had one been queued, has checked the account
    // by the time it ends.
    EXPECT_TRUE(listening.sync());
    EXPECT_EQ(notices->accountChecks - before, 3) << "the burst's two runs and ours";
    EXPECT_TRUE(listening.holds(content));
}

} // namespace
} // namespace TolvanCore
