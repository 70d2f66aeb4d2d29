#include <TolvanCore/Fetchable.h>
#include <TolvanCore/SearchResultsCollection.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanConfig/DIRegistrations.h>
#include <TolvanConfig/RemoteConfigProvider.h>
#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PassthroughSubject.h>
#include <Platform/PersistentContainer.h>
#include <Platform/SqliteSearchIndex.h>

#include "MainLoop.h"

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>

// The search's speed goals: a keystroke of one to three letters shows its
// first results within 5 ms over 100,000 items, measured from the term to
// the results collection's first change set; and how long the index takes to
// build from such a store.

namespace {

using namespace TolvanCore;

class QuietAnalytics final : public TolvanAnalytics::Analytics {
public:
    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    void log(const TolvanAnalytics::AnalyticsEvent&) override { }
};

class NoRemoteFlags final : public TolvanConfig::RemoteConfigProvider {
public:
    void fetch(FetchCompletion completion) override { completion(Values {}); }
    std::optional<QString> value(const QString&) const override { return QStringLiteral("false"); }
};

// Words of the kind people copy: prose, names with diacritics, code, links.
const QStringList kWords = {
    QStringLiteral("the"), QStringLiteral("meeting"), QStringLiteral("café"), QStringLiteral("résumé"),
    QStringLiteral("invoice"), QStringLiteral("password"), QStringLiteral("function"), QStringLiteral("return"),
    QStringLiteral("https://example.com/docs"), QStringLiteral("Zürich"), QStringLiteral("naïve"),
    QStringLiteral("tomorrow"), QStringLiteral("address"), QStringLiteral("street"), QStringLiteral("quarterly"),
    QStringLiteral("report"), QStringLiteral("const"), QStringLiteral("std::vector"), QStringLiteral("Müller"),
    QStringLiteral("order"), QStringLiteral("number"), QStringLiteral("shipping"), QStringLiteral("delivery"),
    QStringLiteral("thanks"), QStringLiteral("regards"), QStringLiteral("agenda"), QStringLiteral("budget"),
    QStringLiteral("coffee"), QStringLiteral("deadline"), QStringLiteral("project"), QStringLiteral("alpha"),
    QStringLiteral("beta"), QStringLiteral("release"), QStringLiteral("notes"), QStringLiteral("SELECT"),
    QStringLiteral("from"), QStringLiteral("where"), QStringLiteral("phone"), QStringLiteral("+41 44 123 45 67"),
    QStringLiteral("Łódź"), QStringLiteral("São"), QStringLiteral("Paulo"), QStringLiteral("crème"), QStringLiteral("brûlée"),
};

QString realisticText(std::mt19937& random)
{
    std::uniform_int_distribution<int> length(3, 40);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(kWords.size()) - 1);
    std::uniform_int_distribution<int> serial(0, 99999);
    QStringList words;
    const int count = length(random);
    for (int i = 0; i < count; ++i)
        words.push_back(i % 7 == 6 ? QString::number(serial(random)) : kWords[pick(random)]);
    return words.join(QLatin1Char(' '));
}

// One store per size and spread of dates, made once: a temp-file store of
// `count` text items, `perSecond` of them stamped within each second (1: a
// second apart, as copies spread over time; thousands: a fast import, or a
// sync of another machine's burst).
struct BenchStore {
    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> container;
};

BenchStore& storeOf(int count, int perSecond = 1)
{
    static std::map<std::pair<int, int>, std::unique_ptr<BenchStore>> stores;
    auto& slot = stores[{ count, perSecond }];
    if (slot)
        return *slot;
    slot = std::make_unique<BenchStore>();
    auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
        std::filesystem::path(slot->folder.path().toStdString()) / "Tolvan.db");
    if (!opened)
        std::abort();
    slot->container = std::move(*opened);
    Platform::ManagedObjectContext& view = slot->container->viewContext();
    std::mt19937 random(42);
    for (int i = 0; i < count; ++i) {
        TextSnippet* item = TextSnippet::make(realisticText(random) + QStringLiteral(" #%1").arg(i), view);
        if (!item)
            std::abort();
        item->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'600'000'000 + i / perSecond)
            + std::chrono::microseconds(i % perSecond)));
        if (i % 1000 == 999 || i == count - 1) {
            if (!view.save())
                std::abort();
            view.reset();
        }
    }
    return *slot;
}

template<typename Body>
void withBenchMocks(Body&& body)
{
    TolvanDI::DI::withMocks([&] {
        TolvanDI::DI::mock(TolvanAnalytics::analytics,
            []() -> std::shared_ptr<TolvanAnalytics::Analytics> { return std::make_shared<QuietAnalytics>(); });
        TolvanDI::DI::mock(TolvanConfig::remoteConfigProvider,
            []() -> std::shared_ptr<TolvanConfig::RemoteConfigProvider> { return std::make_shared<NoRemoteFlags>(); });
        body();
    });
}

// Typing: each iteration is one keystroke's term, different from the one
// before, through the results collection to its first change set.
void BM_SearchPrefix(benchmark::State& state)
{
    BenchStore& store = storeOf(static_cast<int>(state.range(0)));
    withBenchMocks([&] {
        // The index file beside the store, as the application keeps it.
        auto service = std::make_shared<SearchService>();
        service->startIndexing(*store.container);
        service->waitUntilIndexed();

        Platform::PassthroughSubject<QString> terms;
        std::shared_ptr<Platform::ManagedObjectContext> view(std::shared_ptr<void>(), &store.container->viewContext());
        SearchResultsCollection<Snippet> results(terms.publisher(), service, view);
        std::size_t changes = 0;
        auto subscription = results.changesetPublisher().sink([&](const CollectionChange&) { ++changes; });
        const QStringList keystrokes = { QStringLiteral("c"), QStringLiteral("ca"), QStringLiteral("caf"),
            QStringLiteral("m"), QStringLiteral("me"), QStringLiteral("mee"), QStringLiteral("z"), QStringLiteral("zu"),
            QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep"), QStringLiteral("t"), QStringLiteral("th"),
            QStringLiteral("the"), QStringLiteral("q"), QStringLiteral("4") };
        std::size_t next = 0;
        std::int64_t shown = 0;
        for (auto _ : state) {
            const std::size_t before = changes;
            terms.send(keystrokes[next++ % keystrokes.size()]);
            if (!Platform::runMainLoopUntil([&] { return changes > before; })) {
                state.SkipWithError("no change set within 10 s");
                break;
            }
            shown += results.count();
        }
        state.counters["shown"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
        state.counters["items"] = static_cast<double>(Fetchable<TextSnippet>::count(store.container->viewContext()));
        subscription.cancel();
    });
}
BENCHMARK(BM_SearchPrefix)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A full build of a new index file from the store, as after a reset: the
// walk of the store, every item's attributes, the FTS inserts.
// Arguments: the number of items, and how many share each second. Goal:
// linear in the number of items whatever the spread, at most 8 s at 1M.
void BM_IndexBuild(benchmark::State& state)
{
    BenchStore& store = storeOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    withBenchMocks([&] {
        for (auto _ : state) {
            QTemporaryDir indexFolder;
            const std::filesystem::path indexFile = std::filesystem::path(indexFolder.path().toStdString()) / "index";
            SearchService service(SearchService::Options {
                .openIndex = [&](const Platform::PersistentStore&) -> Platform::Result<std::shared_ptr<Platform::SearchIndex>> {
                    auto index = Platform::SqliteSearchIndex::open(indexFile);
                    TOLVAN_TRY(index);
                    return std::shared_ptr<Platform::SearchIndex>(std::move(*index));
                },
                .searchQueue = nullptr });
            service.startIndexing(*store.container);
            service.waitUntilIndexed();
        }
    });
}
BENCHMARK(BM_IndexBuild)
    ->Args({ 10'000, 1 })
    ->Args({ 100'000, 1 })
    ->Args({ 100'000, 1000 })
    ->Args({ 1'000'000, 1 })
    ->Args({ 1'000'000, 1000 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A word every item holds (every text item's kind, "Text", is indexed), typed
// as a whole: from the term to the results collection's first change set
// with the first screen's items read, as the list shows them. Goal: at
// 1,000,000 items within 10 ms of the time at 10,000, since only the
// matches shown are read.
void BM_SearchCommonWord(benchmark::State& state)
{
    BenchStore& store = storeOf(static_cast<int>(state.range(0)));
    withBenchMocks([&] {
        auto service = std::make_shared<SearchService>();
        service->startIndexing(*store.container);
        service->waitUntilIndexed();

        Platform::PassthroughSubject<QString> terms;
        std::shared_ptr<Platform::ManagedObjectContext> view(std::shared_ptr<void>(), &store.container->viewContext());
        SearchResultsCollection<Snippet> results(terms.publisher(), service, view);
        std::size_t changes = 0;
        auto subscription = results.changesetPublisher().sink([&](const CollectionChange&) { ++changes; });
        // Two spellings in turn, so that each keystroke is a new term.
        const QStringList words = { QStringLiteral("text"), QStringLiteral("Text") };
        std::size_t next = 0;
        std::int64_t shown = 0;
        for (auto _ : state) {
            const std::size_t before = changes;
            terms.send(words[next++ % words.size()]);
            if (!Platform::runMainLoopUntil([&] { return changes > before; })) {
                state.SkipWithError("no change set within 10 s");
                break;
            }
            // The first screen's cards read their item's date and text.
            const std::int64_t onScreen = std::min<std::int64_t>(results.numberOfElements(), 12);
            for (std::int64_t index = 0; index < onScreen; ++index) {
                Snippet* item = results.elementAtIndex(index);
                benchmark::DoNotOptimize(item->timestamp());
                benchmark::DoNotOptimize(item->checksum());
            }
            shown += results.count();
        }
        state.counters["shown"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
        subscription.cancel();
    });
}
BENCHMARK(BM_SearchCommonWord)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Disk per 1,000 short texts (about 170 bytes each, one save per text as
// capture makes them), store and index together, counted after both are
// closed (closing checkpoints and removes the WAL files). The split between
// the store and the index is kept as counters of its own. The goal (at most
// 1 MB per 1,000) is read from `per_thousand_bytes` at 10,000 texts, a
// history of some weeks; at 1,000 the tables of an empty store, a page each
// (`empty_bytes`, a store without a text), are a fifth of the total.
std::uint64_t folderBytes(const std::filesystem::path& folder, const std::string& exceptPrefix = {},
    const std::string& onlyPrefix = {})
{
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        if (!exceptPrefix.empty() && name.starts_with(exceptPrefix))
            continue;
        if (!onlyPrefix.empty() && !name.starts_with(onlyPrefix))
            continue;
        total += entry.file_size();
    }
    return total;
}

struct DiskUse {
    std::int64_t textBytes { 0 };
    std::uint64_t storeBytes { 0 };
    std::uint64_t indexBytes { 0 };
    std::uint64_t totalBytes { 0 };
};

// A new store and its index after `count` texts were copied into it.
DiskUse diskAfterTexts(int count)
{
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    DiskUse use;
    {
        auto opened = Platform::PersistentContainer::open(makeTolvanModel(), root / "Tolvan.db");
        if (!opened)
            std::abort();
        auto service = std::make_shared<SearchService>();
        service->startIndexing(**opened);
        Platform::ManagedObjectContext& view = (*opened)->viewContext();
        std::mt19937 random(7);
        for (int i = 0; i < count; ++i) {
            QString text = realisticText(random);
            while (text.toUtf8().size() < 150)
                text += QLatin1Char(' ') + realisticText(random);
            text = text.left(170);
            use.textBytes += text.toUtf8().size();
            TextSnippet* item = TextSnippet::make(text, view);
            if (!item)
                std::abort();
            item->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'600'000'000 + i * 60)));
            if (!view.save())
                std::abort();
            view.reset();
        }
        service->waitUntilIndexed();
    }
    use.storeBytes = folderBytes(root, "Tolvan.db-search");
    use.indexBytes = folderBytes(root, {}, "Tolvan.db-search");
    use.totalBytes = folderBytes(root);
    return use;
}

void BM_DiskPerThousandTexts(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    withBenchMocks([&] {
        for (auto _ : state) {
            const DiskUse use = diskAfterTexts(count);
            state.counters["text_bytes"] = static_cast<double>(use.textBytes);
            state.counters["store_bytes"] = static_cast<double>(use.storeBytes);
            state.counters["index_bytes"] = static_cast<double>(use.indexBytes);
            state.counters["total_bytes"] = static_cast<double>(use.totalBytes);
            state.counters["per_thousand_bytes"] = static_cast<double>(use.totalBytes) * 1000 / count;
        }
        state.counters["empty_bytes"] = static_cast<double>(diskAfterTexts(0).totalBytes);
    });
}
BENCHMARK(BM_DiskPerThousandTexts)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1000)->Arg(10000);

} // namespace
