#include <Platform/SqliteSearchIndex.h>

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

// The index's own share of building and of disk, without the store: items
// shaped as the indexer makes them from text snippets (a title that repeats
// the content's start, the content, the kind), written as the indexer
// writes them.

namespace {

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

QString text(std::mt19937& random, int maxWords)
{
    std::uniform_int_distribution<int> length(3, maxWords);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(kWords.size()) - 1);
    std::uniform_int_distribution<int> serial(0, 99999);
    QStringList words;
    const int count = length(random);
    for (int i = 0; i < count; ++i)
        words.push_back(i % 7 == 6 ? QString::number(serial(random)) : kWords[pick(random)]);
    return words.join(QLatin1Char(' '));
}

Platform::SearchableItem item(std::mt19937& random, int number, int maxWords)
{
    const QString content = text(random, maxWords);
    Platform::SearchableAttributes attributes;
    attributes.contentType = QStringLiteral("public.text");
    attributes.title = content.left(60);
    attributes.contentDescription = content;
    attributes.kind = QStringLiteral("Text");
    attributes.contentCreationDate = std::chrono::sys_time<std::chrono::microseconds>(
        std::chrono::seconds(1'600'000'000) + std::chrono::minutes(number));
    return { QStringLiteral("x-tolvan://0f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a/TextSnippet/p%1").arg(number),
        std::move(attributes) };
}

std::uint64_t indexBytes(const std::filesystem::path& folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        total += entry.is_regular_file() ? entry.file_size() : 0;
    return total;
}

// A rebuild: newest first, in the indexer's batches of 10,000, in one
// transaction as the indexer writes it.
void BM_SqliteIndexRebuild(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::mt19937 random(42);
    std::vector<std::vector<Platform::SearchableItem>> batches(1);
    for (int number = count; number > 0; --number) {
        if (batches.back().size() == 10000)
            batches.emplace_back();
        batches.back().push_back(item(random, number, 40));
    }
    for (auto _ : state) {
        QTemporaryDir folder;
        const std::filesystem::path root(folder.path().toStdString());
        {
            auto index = Platform::SqliteSearchIndex::open(root / "index");
            if (!index)
                std::abort();
            auto rebuild = (*index)->startRebuild();
            if (!rebuild)
                std::abort();
            for (const auto& batch : batches) {
                if (!(*rebuild)->add(batch))
                    std::abort();
            }
            if (!(*rebuild)->commit({}))
                std::abort();
        }
        state.PauseTiming();
        state.counters["bytes_per_item"] = static_cast<double>(indexBytes(root)) / count;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SqliteIndexRebuild)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Capture's shape: one short text per update, a thousand of them, measured
// after the index is closed.
void BM_SqliteIndexDiskPerThousand(benchmark::State& state)
{
    for (auto _ : state) {
        std::mt19937 random(7);
        QTemporaryDir folder;
        const std::filesystem::path root(folder.path().toStdString());
        {
            auto index = Platform::SqliteSearchIndex::open(root / "index");
            if (!index)
                std::abort();
            for (int number = 1; number <= 1000; ++number) {
                // About 170 bytes of text each, as a typical copy.
                Platform::SearchableItem next = item(random, number, 40);
                QString content = *next.attributes.contentDescription;
                while (content.toUtf8().size() < 150)
                    content += QLatin1Char(' ') + text(random, 40);
                next.attributes.contentDescription = content.left(170);
                next.attributes.title = content.left(60);
                if (!(*index)->indexItems({ std::move(next) }))
                    std::abort();
            }
        }
        state.counters["index_bytes"] = static_cast<double>(indexBytes(root));
    }
}
BENCHMARK(BM_SqliteIndexDiskPerThousand)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

namespace {

// One copy whose second is taken by a run of state.range(0) items stamped
// alike (a history filled by the thousand in one go): the new row goes past
// the run, whose length must not cost a statement per taken key.
void BM_SqliteIndexAddInsideADenseRun(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::mt19937 random(11);
    const auto sameSecond = [&](int number) {
        Platform::SearchableItem next = item(random, number, 20);
        next.attributes.contentCreationDate
            = std::chrono::sys_time<std::chrono::microseconds>(std::chrono::seconds(1'600'000'000));
        return next;
    };
    std::vector<Platform::SearchableItem> run;
    for (int number = 0; number < count; ++number)
        run.push_back(sameSecond(number));
    QTemporaryDir folder;
    auto index = Platform::SqliteSearchIndex::open(std::filesystem::path(folder.path().toStdString()) / "index");
    if (!index || !(*index)->indexItems(run))
        std::abort();
    int number = count;
    for (auto _ : state) {
        if (!(*index)->indexItems({ sameSecond(number++) }))
            std::abort();
    }
}
BENCHMARK(BM_SqliteIndexAddInsideADenseRun)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
