/*
 * Gives each search test its own surroundings: an in-memory store of the model, one index, one
 * queue, and mocks that answer with the fixture's analytics, flags and view context. Tests insert
 * and save items, start a service over the store, then search. A search put on the test's queue
 * waits for a drain, so searchNow queues it, drains and reads what the callback left.
 */
#include "SearchTestSupport.h"

#include "DisabledAnalyticsEnvironment.h"
#include "Search/Searchable.h"

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanConfig/DIRegistrations.h>
#include <TolvanDI/DI.h>

#include <Platform/UserDefaultsImpl.h>

#include "MainLoop.h"

namespace TolvanCore::SearchTesting {

void RecordingAnalytics::log(const TolvanAnalytics::AnalyticsEvent& event)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
}

std::vector<TolvanAnalytics::AnalyticsEvent> RecordingAnalytics::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingAnalytics::eventNames() const
{
    std::vector<std::string> names;
    // events() answers a copy made under the lock, so this loop runs unlocked. Holding m_mutex
    // here as well would lock it twice, which std::mutex forbids.
    for (const auto& event : events())
        names.push_back(event.name);
    return names;
}

std::optional<QString> FakeRemoteConfigProvider::value(const QString& key) const
{
    if (auto found = values.find(key); found != values.end())
        return found->second;
    return std::nullopt;
}

void SearchStoreTest::SetUp()
{
    auto opened = Platform::PersistentContainer::openInMemory(makeTolvanModel());
    ASSERT_TRUE(opened) << opened.error().message;
    m_container = std::move(*opened);
}

void SearchStoreTest::TearDown()
{
    // The search queue goes first, so that anything its work posts to the main queue is run by the
    // second drain.
    m_searchQueue.drain();
    Platform::drainMainQueue();
}

void SearchStoreTest::mockRegistrations()
{
    TolvanDI::DI::mock(TolvanAnalytics::analytics,
        [this]() -> std::shared_ptr<TolvanAnalytics::Analytics> { return m_analytics; });
    TolvanDI::DI::mock(TolvanConfig::remoteConfigProvider,
        [this]() -> std::shared_ptr<TolvanConfig::RemoteConfigProvider> { return m_flags; });
    TolvanDI::DI::mock(TolvanCore::managedObjectContext, [this] { return sharedView(); });
}

std::shared_ptr<SearchService> SearchStoreTest::makeService()
{
    SearchService::Options options;
    // The store argument is ignored: services made by one test share m_index, so a second service
    // sees what the first one indexed.
    options.openIndex = [index = m_index](const Platform::PersistentStore&) {
        return Platform::Result<std::shared_ptr<Platform::SearchIndex>>(index);
    };
    options.searchQueue = &m_searchQueue;
    return std::make_shared<SearchService>(std::move(options));
}

void SearchStoreTest::start(SearchService& service)
{
    service.startIndexing(*m_container);
    service.waitUntilIndexed();
}

std::shared_ptr<Platform::ManagedObjectContext> SearchStoreTest::sharedView()
{
    // An empty owner with a raw pointer: the result is not null, yet it deletes nothing. It is
    // valid only while m_container lives.
    return { std::shared_ptr<void>(), &view() };
}

TextSnippet* SearchStoreTest::insertText(const QString& text, int seconds, Platform::ManagedObjectContext* context)
{
    Platform::ManagedObjectContext& target = context ? *context : view();
    TextSnippet* item = nullptr;
    target.performAndWait([&] {
        item = TextSnippet::make(text, target);
        // Small offsets from a fixed base put items in order: 5 gives 1'700'000'005. A null item
        // skips this and is reported below.
        if (item)
            item->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'700'000'000 + seconds)));
    });
    EXPECT_NE(item, nullptr);
    return item;
}

void SearchStoreTest::save(Platform::ManagedObjectContext& context)
{
    context.performAndWait([&] {
        auto status = context.save();
        // A failed assertion leaves only this lambda, so the calling test carries on.
        ASSERT_TRUE(status) << status.error().message;
    });
}

std::vector<QString> SearchStoreTest::searchNow(SearchService& service, const QString& term)
{
    std::vector<QString> found;
    bool isDone = false;
    service.search(term, [&](const std::vector<QString>& identifiers) {
        found = identifiers;
        // Tells a search that found nothing from one that never answered.
        isDone = true;
    });
    m_searchQueue.drain();
    EXPECT_TRUE(isDone) << "the search did not complete";
    return found;
}

QString SearchStoreTest::identifierOf(const Platform::ManagedObject& object)
{
    return searchableIdentifier(object.objectID());
}

std::size_t SearchStoreTest::indexedCount()
{
    auto count = m_index->count();
    EXPECT_TRUE(count) << count.error().message;
    return count ? *count : 0;
}

void SearchStoreTest::setFlag(const char* key, bool isOn)
{
    m_flags->values[QString::fromLatin1(key)] = isOn ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace TolvanCore::SearchTesting
