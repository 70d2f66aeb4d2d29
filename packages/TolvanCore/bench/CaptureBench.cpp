#include <TolvanCore/Application.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemBuilderImpl.h>
#include <TolvanCore/ItemConfiguration.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/NotificationCenter.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include "FakeLinkMetadataProvider.h"
#include "FakeWorkspace.h"
#include "InMemoryPasteboard.h"
#include "MainLoop.h"
#include "NoisePicture.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

// The capture road's cost: from a copy sitting on the clipboard, through the
// watcher's read, the ignore rules, the item builder and the history, to the
// saved item in a store file.

namespace {

using namespace TolvanCore;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when absent.
double statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
    return 0;
}

// Resident memory of this process in MB, after handing freed heap pages
// back, so that the figure shows what is still held.
double residentMB()
{
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Lets VmHWM restart from the current resident size, so the peak of one
// capture can be read on its own.
void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// A store file, the history manager over an in-memory clipboard, and the
// count of items it announced. Lives inside DI::withMocks. Over `folder`'s
// store when given (a restart over an existing history), else a new one.
class CaptureRig {
public:
    explicit CaptureRig(const QString& folder = QString())
    {
        const QString storeFolder = folder.isEmpty() ? m_folder.path() : folder;
        TolvanDI::DI::mock(TolvanCore::undoManager, [this] { return m_undo; });
        TolvanDI::DI::mock(TolvanCore::searchService, [this] { return m_search; });
        m_stack = std::make_shared<PersistentStack>(makeTolvanModel(),
            std::filesystem::path(storeFolder.toStdString()) / "Tolvan.db");
        TolvanDI::DI::mock(TolvanCore::persistentStack, [this] { return m_stack; });
        auto context = std::shared_ptr<Platform::ManagedObjectContext>(m_stack, &m_stack->container().viewContext());
        TolvanDI::DI::mock(TolvanCore::managedObjectContext, [context] { return context; });
        auto history = fetchOrCreatePasteboardHistory(*context);
        m_history = history ? *history : nullptr;
        TolvanDI::DI::mock(TolvanCore::pasteboardHistory,
            [this] { return std::shared_ptr<PasteboardHistory>(m_stack, m_history); });
        m_builder = std::make_shared<ItemBuilderImpl>(context, std::make_shared<ItemConfigurationImpl>(false),
            std::make_shared<Platform::FakeLinkMetadataProvider>());
        TolvanDI::DI::mock(TolvanCore::itemBuilder, [builder = m_builder] { return std::shared_ptr<ItemBuilder>(builder); });

        // Its record of fetched types would grow with every copy and count
        // against the captures' memory.
        m_system->setRecordsFetchedTypes(false);
        m_workspace->setFrontApplication(Platform::FakeWorkspace::application("org.example.Editor"));
        // In a file, as the program keeps them: each copy changes two values.
        m_defaults = std::make_shared<Platform::UserDefaultsImpl>(
            std::filesystem::path(m_folder.path().toStdString()) / "defaults.json");
        m_manager = std::make_unique<PasteboardHistoryManager>(m_defaults, m_system, m_workspace);
        m_observation = Platform::NotificationCenter::defaultCenter().observe(
            PasteboardHistoryManager::kDidCreateItemNotification, m_manager.get(),
            [this](const Platform::Notification&) { ++created; });
    }

    ~CaptureRig()
    {
        m_manager.reset();
        Platform::drainMainQueue();
    }

    // `count` older text items in the history, saved ten thousand at a time.
    bool fill(long count)
    {
        Platform::ManagedObjectContext& context = m_stack->container().viewContext();
        const auto now = std::chrono::system_clock::now() - std::chrono::hours(1);
        // Copied in the application in front, as the measured copies are: a
        // history always knows the applications its items came from, so the
        // first copy after a start does not make one.
        Application* source = nullptr;
        if (count > 0) {
            auto application = Application::findOrCreate(*m_workspace->frontApplication(), context);
            if (!application)
                return false;
            source = *application;
        }
        for (long index = 0; index < count; ++index) {
            TextSnippet* item = m_builder->buildTextItem(QStringLiteral("Stored note number %1").arg(index));
            if (!item || !m_history)
                return false;
            item->setSourceApplication(source);
            // Ten seconds apart, as copies spread over days: items stamped
            // alike by the thousand would crowd the search index's keys of
            // one second into a run that every later copy lands in, which no
            // real history has (the index's own benchmark times that case).
            item->setTimestamp(Platform::toTimestamp(now - std::chrono::seconds(10 * (count - index))));
            item->addToList(*m_history);
            if ((index + 1) % 10000 == 0 || index + 1 == count) {
                if (!context.save())
                    return false;
                // Each real capture drops its undo actions once saved; left
                // here, the first measured capture would free those of the
                // whole fill.
                m_undo->removeAllActions();
            }
        }
        Platform::drainMainQueue();
        // The index catching up with the filled items would compete with
        // the measured captures.
        m_search->waitUntilIndexed();
        return true;
    }

    // One copy by another program, read and stored.
    void capture(std::vector<Platform::SystemPasteboardItem> items)
    {
        m_system->setItems(std::move(items));
        m_manager->pasteboard().readItems();
        Platform::runMainLoopUntil([this] { return !m_manager->pasteboard().isReading(); }, std::chrono::minutes(10));
    }

    // Lets the search index catch up: what it has not yet read is work in
    // progress, not memory the captures keep.
    void waitUntilIndexed()
    {
        Platform::drainMainQueue();
        m_search->waitUntilIndexed();
    }

    long created = 0;

private:
    QTemporaryDir m_folder;
    PasteboardHistory* m_history { nullptr };
    std::shared_ptr<ItemBuilderImpl> m_builder;
    std::shared_ptr<Platform::UndoManager> m_undo = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<SearchService> m_search = std::make_shared<SearchService>();
    std::shared_ptr<PersistentStack> m_stack;
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    std::shared_ptr<Platform::InMemoryPasteboard> m_system = std::make_shared<Platform::InMemoryPasteboard>();
    std::shared_ptr<Platform::FakeWorkspace> m_workspace = std::make_shared<Platform::FakeWorkspace>();
    std::unique_ptr<PasteboardHistoryManager> m_manager;
    Platform::AnyCancellable m_observation;
};

Platform::SystemPasteboardItem textCopy(long index)
{
    return { { "public.utf8-plain-text",
        QByteArray("Meeting notes for the quarterly report, item ") + QByteArray::number(static_cast<qlonglong>(index)) } };
}

// One copy into a history of state.range(0) items: the cost must not grow
// with the history.
void BM_CaptureText(benchmark::State& state)
{
    // Filled by one start and measured in the next: a history grows over
    // months, and the copies must not pay for the copying back of a log that
    // took a hundred thousand items at once.
    QTemporaryDir folder;
    bool filled = false;
    TolvanDI::DI::withMocks([&] {
        CaptureRig rig(folder.path());
        filled = rig.fill(state.range(0));
    });
    if (!filled) {
        state.SkipWithError("cannot fill the history");
        return;
    }
    TolvanDI::DI::withMocks([&] {
        CaptureRig rig(folder.path());
        rig.capture({ textCopy(-1) }); // the first copy's one-time setup, measured on its own below
        long index = 0;
        for (auto _ : state)
            rig.capture({ textCopy(index++) });
        if (rig.created != index + 1)
            state.SkipWithError("not every copy became an item");
    });
}
BENCHMARK(BM_CaptureText)->Unit(benchmark::kMillisecond)->Iterations(std::getenv("PROFILE_ITER") ? std::atoi(std::getenv("PROFILE_ITER")) : 300)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000);

// The first copy after a start over a history of state.range(0) items: the
// store says whether the item is in the history, so nothing loads the whole
// relation. Counter: resident growth of that one capture.
void BM_FirstCaptureAfterStart(benchmark::State& state)
{
    QTemporaryDir folder;
    bool filled = false;
    TolvanDI::DI::withMocks([&] {
        CaptureRig rig(folder.path());
        filled = rig.fill(state.range(0));
    });
    if (!filled) {
        state.SkipWithError("cannot fill the history");
        return;
    }
    long index = 0;
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TolvanDI::DI::withMocks([&] {
            CaptureRig rig(folder.path());
            const double before = residentMB();
            state.ResumeTiming();
            rig.capture({ textCopy(index++) });
            state.PauseTiming();
            rig.waitUntilIndexed();
            growth = std::max(growth, residentMB() - before);
            if (rig.created != 1)
                state.SkipWithError("the copy did not become an item");
        });
        state.ResumeTiming();
    }
    state.counters["resident_growth_MB"] = growth;
}
BENCHMARK(BM_FirstCaptureAfterStart)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(100000)->Iterations(std::getenv("PROFILE_ITER") ? std::atoi(std::getenv("PROFILE_ITER")) : 3);

enum class CopyKind { Texts, Images };


// Resident memory left behind by `count` captures: saved content must not
// stay in the view context.
void BM_CaptureMemory(benchmark::State& state, CopyKind kind, long count)
{
    for (auto _ : state) {
        TolvanDI::DI::withMocks([&] {
            CaptureRig rig;
            rig.capture({ textCopy(-1) }); // the first capture's one-time setup
            const double before = residentMB();
            for (long index = 0; index < count; ++index) {
                if (kind == CopyKind::Texts)
                    rig.capture({ textCopy(index) });
                else
                    rig.capture({ { { "public.png", TolvanBench::noisePng(index, 640, 480) } } });
            }
            rig.waitUntilIndexed();
            state.counters["resident_growth_MB"] = residentMB() - before;
            if (rig.created != count + 1)
                state.SkipWithError("not every copy became an item");
        });
    }
}
BENCHMARK_CAPTURE(BM_CaptureMemory, 10000Texts, CopyKind::Texts, 10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CaptureMemory, 100Images, CopyKind::Images, 100)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CaptureImage4K(benchmark::State& state)
{
    TolvanDI::DI::withMocks([&] {
        CaptureRig rig;
        QImage image(3840, 2160, QImage::Format_RGB32);
        long index = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // A screenshot-like picture, a little different every time so each
            // copy is a new item.
            image.fill(QColor::fromHsv(static_cast<int>(index % 360), 90, 200));
            for (int y = 0; y < image.height(); y += 40)
                image.setPixel(static_cast<int>(index % 3840), y, qRgb(0, 0, 0));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            state.ResumeTiming();
            rig.capture({ { { "public.png", png } } });
            ++index;
        }
        if (rig.created != index)
            state.SkipWithError("not every copy became an item");
    });
}
BENCHMARK(BM_CaptureImage4K)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Capture10kTexts(benchmark::State& state)
{
    for (auto _ : state) {
        TolvanDI::DI::withMocks([&] {
            state.PauseTiming();
            CaptureRig rig;
            state.ResumeTiming();
            for (long index = 0; index < 10000; ++index)
                rig.capture({ textCopy(index) });
            state.PauseTiming();
            if (rig.created != 10000)
                state.SkipWithError("not every copy became an item");
        });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Capture10kTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

// One large plain text, as a log file or a data dump copied whole. The
// counters: the capture's peak resident memory over the content's size, and
// how far resident memory stays above where it was once the item is saved.
void BM_CaptureLargeText(benchmark::State& state)
{
    const qsizetype size = static_cast<qsizetype>(state.range(0)) * 1024 * 1024;
    TolvanDI::DI::withMocks([&] {
        CaptureRig rig;
        long index = 0;
        double peakRatio = 0;
        double residentGrowth = 0;
        for (auto _ : state) {
            state.PauseTiming();
            QByteArray text(size, 'x');
            for (qsizetype at = 79; at < size; at += 80)
                text[at] = '\n';
            const QByteArray tag = QByteArray::number(static_cast<qlonglong>(index));
            std::copy(tag.begin(), tag.end(), text.begin());
            std::vector<Platform::SystemPasteboardItem> items { { { "public.utf8-plain-text", text } } };
            text = QByteArray();
            const double before = statusBytes("VmRSS");
            resetPeakResident();
            state.ResumeTiming();
            rig.capture(std::move(items));
            state.PauseTiming();
            peakRatio = std::max(peakRatio, (statusBytes("VmHWM") - before) / static_cast<double>(size));
            residentGrowth = std::max(residentGrowth, statusBytes("VmRSS") - before);
            ++index;
            state.ResumeTiming();
        }
        state.counters["peak_over_content"] = peakRatio;
        state.counters["resident_growth_MB"] = residentGrowth / (1024.0 * 1024.0);
        if (rig.created != index)
            state.SkipWithError("not every copy became an item");
    });
}
BENCHMARK(BM_CaptureLargeText)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2)
    ->Name("BM_CaptureLargeText/100MB");

// Many files copied at once from a file manager: one item per URI, each
// path new to the store.
void BM_CaptureFileList(benchmark::State& state)
{
    const long count = static_cast<long>(state.range(0));
    QTemporaryDir folder;
    TolvanDI::DI::withMocks([&] {
        CaptureRig rig;
        long index = 0;
        double residentGrowth = 0;
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<Platform::SystemPasteboardItem> items;
            items.reserve(static_cast<std::size_t>(count));
            for (long entry = 0; entry < count; ++entry) {
                const QString uri = QUrl::fromLocalFile(folder.filePath(QStringLiteral("copied-%1-%2.txt").arg(index).arg(entry)))
                                        .toString();
                items.push_back({ { "public.file-url", uri.toUtf8() } });
            }
            const double before = statusBytes("VmRSS");
            state.ResumeTiming();
            rig.capture(std::move(items));
            state.PauseTiming();
            rig.waitUntilIndexed();
            residentGrowth = std::max(residentGrowth, statusBytes("VmRSS") - before);
            ++index;
            state.ResumeTiming();
        }
        state.counters["resident_growth_MB"] = residentGrowth / (1024.0 * 1024.0);
        if (rig.created != index)
            state.SkipWithError("not every copy became an item");
    });
}
BENCHMARK(BM_CaptureFileList)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2)
    ->Name("BM_CaptureFileList/100000");

} // namespace
