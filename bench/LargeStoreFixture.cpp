#include "LargeStoreFixture.h"

#include "StartedProgram.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include <FakeWorkspace.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

namespace TolvanBench {

namespace {

using namespace TolvanCore;

// Raised whenever what the fixture writes changes (texts, dates, lists), so
// that a cache of the old kind is not taken for the new.
constexpr int kFixtureFormat = 1;
constexpr long kItemsPerSave = 20'000;

std::filesystem::path cacheRoot()
{
    const QString configured = qEnvironmentVariable("TOLVAN_BENCH_STORES");
    return configured.isEmpty() ? std::filesystem::path("/tmp/tolvan-bench-stores") : std::filesystem::path(configured.toStdString());
}

std::filesystem::path cacheFolder(long count)
{
    return cacheRoot()
        / ("history-" + std::to_string(count) + "-model" + std::to_string(kCurrentModelVersion) + "-fixture" + std::to_string(kFixtureFormat));
}

// Writes the items on a context of its own, which forgets its objects after
// each save: a million made objects would otherwise stay in memory. The
// view context merges each save like any other context's.
bool fillHistory(StartedProgram& program, long count)
{
    auto made = program.container().newBackgroundContext("large-store-fixture");
    if (!made)
        return false;
    Platform::ManagedObjectContext& context = **made;
    const Platform::ObjectID historyID = program.history().objectID();
    const auto now = std::chrono::system_clock::now() - std::chrono::hours(1);
    // The application the copies came from, as StartedProgram's fill has it.
    const Platform::RunningApplication editor = Platform::FakeWorkspace::application("org.example.Editor");
    bool filled = true;
    context.performAndWait([&] {
        for (long first = 0; filled && first < count; first += kItemsPerSave) {
            auto history = context.existingObject(historyID);
            auto* list = history ? dynamic_cast<PasteboardHistory*>(*history) : nullptr;
            auto application = Application::findOrCreate(editor, context);
            if (!list || !application || !*application) {
                filled = false;
                return;
            }
            const long last = std::min(count, first + kItemsPerSave);
            for (long index = first; index < last; ++index) {
                TextSnippet* item = TextSnippet::make(QStringLiteral("Stored note number %1").arg(index), context);
                if (!item) {
                    filled = false;
                    return;
                }
                item->setSourceApplication(*application);
                // Ten seconds apart, as copies spread over days.
                item->setTimestamp(Platform::toTimestamp(now - std::chrono::seconds(10 * (count - index))));
                item->addToList(*list);
            }
            filled = context.save().hasValue();
            context.reset();
        }
    });
    return filled;
}

// Makes the cache folder for `count` items: in a folder beside it, renamed
// into place once complete, so that an interrupted run leaves no half store
// to be taken for a whole one.
bool makeCache(long count, const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    const std::filesystem::path partial = folder.string() + ".partial";
    std::filesystem::remove_all(partial, error);
    std::filesystem::create_directories(partial, error);
    if (error)
        return false;
    std::fprintf(stderr, "Making a store of %ld items in %s\n", count, folder.c_str());
    const auto started = std::chrono::steady_clock::now();
    bool filled = false;
    TolvanDI::DI::withMocks([&] {
        StartedProgram program(QString::fromStdString(partial.string()));
        filled = fillHistory(program, count);
        if (filled)
            program.settle();
    });
    if (!filled) {
        std::filesystem::remove_all(partial, error);
        return false;
    }
    std::filesystem::rename(partial, folder, error);
    std::fprintf(stderr, "Made in %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return !error;
}

} // namespace

QString largeStoreCachePath(long count)
{
    return QString::fromStdString(cacheFolder(count).string());
}

QString largeStore(long count)
{
    static std::map<long, std::unique_ptr<QTemporaryDir>> copies;
    auto& copy = copies[count];
    if (copy)
        return copy->path();
    const std::filesystem::path cached = cacheFolder(count);
    if (!std::filesystem::is_directory(cached) && !makeCache(count, cached))
        return QString();
    copy = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolvan-bench-XXXXXX"));
    std::error_code error;
    std::filesystem::copy(cached, copy->path().toStdString(), std::filesystem::copy_options::recursive, error);
    if (!copy->isValid() || error) {
        copy.reset();
        return QString();
    }
    return copy->path();
}

} // namespace TolvanBench
