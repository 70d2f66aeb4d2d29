#pragma once

#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanConfig/RemoteConfigProvider.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "ManualQueue.h"
#include "RecordingSearchIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TolvanCore::SearchTesting {

// Analytics that keeps every event; safe from any thread.
class RecordingAnalytics final : public TolvanAnalytics::Analytics {
public:
    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    void log(const TolvanAnalytics::AnalyticsEvent& event) override;

    std::vector<TolvanAnalytics::AnalyticsEvent> events() const;
    std::vector<std::string> eventNames() const;

private:
    mutable std::mutex m_mutex;
    std::vector<TolvanAnalytics::AnalyticsEvent> m_events;
};

// Remote flags straight from a map of key to JSON text.
class FakeRemoteConfigProvider final : public TolvanConfig::RemoteConfigProvider {
public:
    void fetch(FetchCompletion completion) override { completion(values); }
    std::optional<QString> value(const QString& key) const override;

    Values values;
};

// A store of the real model in memory, a recording index, a search queue the
// test drains, and analytics and remote flags of the test's own in place of
// the registrations, for the length of `run`.
class SearchStoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template<typename Body>
    void run(Body&& body);

    // A service over `index` and `searchQueue`, not yet started.
    std::shared_ptr<SearchService> makeService();
    // Starts the service on the store and waits until its launch work is done.
    void start(SearchService& service);

    Platform::ManagedObjectContext& view() { return m_container->viewContext(); }
    std::shared_ptr<Platform::ManagedObjectContext> sharedView();
    TextSnippet* insertText(const QString& text, int seconds, Platform::ManagedObjectContext* context = nullptr);
    void save(Platform::ManagedObjectContext& context);
    void save() { save(view()); }
    // Runs the search on the drained queue and answers what it found.
    std::vector<QString> searchNow(SearchService& service, const QString& term);
    static QString identifierOf(const Platform::ManagedObject& object);
    std::size_t indexedCount();

    void setFlag(const char* key, bool isOn);

    std::unique_ptr<Platform::PersistentContainer> m_container;
    std::shared_ptr<Platform::RecordingSearchIndex> m_index = std::make_shared<Platform::RecordingSearchIndex>();
    Platform::ManualQueue m_searchQueue { "search" };
    std::shared_ptr<RecordingAnalytics> m_analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<FakeRemoteConfigProvider> m_flags = std::make_shared<FakeRemoteConfigProvider>();

private:
    void mockRegistrations();
};

template<typename Body>
void SearchStoreTest::run(Body&& body)
{
    TolvanDI::DI::withMocks([&] {
        mockRegistrations();
        body();
    });
}

} // namespace TolvanCore::SearchTesting
