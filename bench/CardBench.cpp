// The cards' speed goals: configuring a card from a stored item not yet
// loaded (header included) within 1 ms, painting one within 2 ms, and one
// size-class animation frame over ten visible cards within 4 ms.
//   ./build/bench/tolvan-bench --benchmark_filter=Card
//   ./build/bench/tolvan-bench --benchmark_filter=SizeClassFrame

#include <TolvanApp/Cards/CardKinds.h>
#include <TolvanApp/Cards/ItemCell.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemCollectionContext.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TolvanModel.h>
#include <TolvanDI/DI.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <Cards/CardFixtures.h>
#include <FakeClock.h>
#include <ManualScheduler.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using Tolvan::CardTesting::FixtureItem;
using Tolvan::ItemCell;
using Tolvan::SizeClass;

// A store of the process's model in a folder of its own holding the fixture
// items of every kind, saved. Lives inside DI::withMocks.
class CardRig {
public:
    CardRig()
    {
        TolvanDI::DI::mock(TolvanCore::undoManager, [this] { return m_undo; });
        TolvanDI::DI::mock(TolvanCore::searchService, [this] { return m_search; });
        m_stack = std::make_shared<TolvanCore::PersistentStack>(TolvanCore::makeTolvanModel(),
            std::filesystem::path(m_folder.path().toStdString()) / "Tolvan.db");
        auto history = TolvanCore::fetchOrCreatePasteboardHistory(context());
        m_history = history ? *history : nullptr;
        if (m_history)
            items = Tolvan::CardTesting::makeFixtureItems(context(), *m_history, Platform::toTimestamp(m_clock.now()));
        saved = m_history && TolvanCore::saveIfNeeded(context()).hasValue();
    }

    Platform::ManagedObjectContext& context() { return m_stack->container().viewContext(); }
    TolvanCore::ItemCollectionContext listContext() { return TolvanCore::ItemCollectionContext::history(*m_history); }
    Tolvan::CardEnvironment environment() { return { &m_clock, &m_scheduler, m_defaults }; }

    // Turns the item and what its header reads back into faults, as an item
    // the list has not shown yet.
    void unload(TolvanCore::Snippet& item)
    {
        if (TolvanCore::Application* application = item.sourceApplication())
            context().refresh(*application, Platform::MergeChanges::Discard);
        context().refresh(item, Platform::MergeChanges::Discard);
    }

    std::vector<FixtureItem> items;
    bool saved { false };

private:
    QTemporaryDir m_folder;
    std::shared_ptr<Platform::UndoManager> m_undo = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<TolvanCore::SearchService> m_search = std::make_shared<TolvanCore::SearchService>();
    std::shared_ptr<TolvanCore::PersistentStack> m_stack;
    TolvanCore::PasteboardHistory* m_history { nullptr };
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<Platform::UserDefaults> m_defaults = std::make_shared<Platform::UserDefaultsImpl>();
};

// The fixture names each benchmark is registered for.
const char* const kKinds[] = { "text-plain", "text-styled", "text-long", "color-mid", "image-opaque", "file-one",
    "file-several", "link", "link-image", "unknown", "pinned" };

// Configures the card once and gives the picture queue time to decode its
// pictures into the shared cache, as for a card that was shown before.
void warmPictures(ItemCell& card, TolvanCore::Snippet& item, const TolvanCore::ItemCollectionContext& list)
{
    card.configure(item, SizeClass::Regular, list, 1);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

const FixtureItem* fixture(const CardRig& rig, const char* name)
{
    for (const FixtureItem& item : rig.items) {
        if (item.name == QLatin1String(name))
            return &item;
    }
    return nullptr;
}

struct Host {
    QWidget window;
    Host(int width, int height)
    {
        window.resize(width, height);
        window.show();
        QApplication::processEvents();
    }
};

void BM_CardConfigure(benchmark::State& state, const char* kind)
{
    TolvanDI::DI::withMocks([&] {
        CardRig rig;
        const FixtureItem* item = fixture(rig, kind);
        if (!rig.saved || !item) {
            state.SkipWithError("the fixture store could not be made");
            return;
        }
        Host host(260, 320);
        ItemCell* card = Tolvan::makeCard(*item->item, rig.environment(), &host.window);
        card->setGeometry(10, 10, 220, 260);
        const TolvanCore::ItemCollectionContext list = rig.listContext();
        warmPictures(*card, *item->item, list);
        for (auto _ : state) {
            state.PauseTiming();
            rig.unload(*item->item);
            state.ResumeTiming();
            card->configure(*item->item, SizeClass::Regular, list, 1);
        }
    });
}

void BM_CardPaint(benchmark::State& state, const char* kind, SizeClass sizeClass)
{
    TolvanDI::DI::withMocks([&] {
        CardRig rig;
        const FixtureItem* item = fixture(rig, kind);
        if (!rig.saved || !item) {
            state.SkipWithError("the fixture store could not be made");
            return;
        }
        const int height = sizeClass == SizeClass::Compact ? 150 : sizeClass == SizeClass::Small ? 220 : 280;
        Host host(260, height + 20);
        ItemCell* card = Tolvan::makeCard(*item->item, rig.environment(), &host.window);
        card->setGeometry(10, 10, 220, height);
        warmPictures(*card, *item->item, rig.listContext());
        card->configure(*item->item, sizeClass, rig.listContext(), 1);
        TolvanUI::layOutNow(*card);
        QImage target(card->size() * 2, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        for (auto _ : state) {
            QPainter painter(&target);
            card->render(&painter);
        }
    });
}

// One frame of a size-class animation: ten visible cards take their layout
// at the frame's progress and the window is laid out once.
void BM_SizeClassFrame(benchmark::State& state)
{
    TolvanDI::DI::withMocks([&] {
        CardRig rig;
        if (!rig.saved || rig.items.size() < 10) {
            state.SkipWithError("the fixture store could not be made");
            return;
        }
        Host host(10 * 240 + 20, 320);
        std::vector<ItemCell*> cards;
        for (int index = 0; index < 10; ++index) {
            TolvanCore::Snippet& item = *rig.items[static_cast<std::size_t>(index)].item;
            ItemCell* card = Tolvan::makeCard(item, rig.environment(), &host.window);
            card->setGeometry(10 + index * 240, 10, 220, 280);
            card->configure(item, SizeClass::Regular, rig.listContext(), index + 1);
            cards.push_back(card);
        }
        TolvanUI::layOutNow(host.window);
        int frame = 0;
        for (auto _ : state) {
            // Both ways, so the icon's one re-scale per transition is counted.
            const double progress = (frame % 12 + 1) / 12.0;
            const bool forward = (frame / 12) % 2 == 0;
            for (ItemCell* card : cards)
                card->transition(forward ? SizeClass::Regular : SizeClass::Compact,
                    forward ? SizeClass::Compact : SizeClass::Regular, progress);
            // The layout pass the changed constants asked for, as the event
            // loop runs it after the frame.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ++frame;
        }
    });
}

const bool kRegistered = [] {
    for (const char* kind : kKinds) {
        benchmark::RegisterBenchmark((std::string("BM_CardConfigure/") + kind).c_str(), BM_CardConfigure, kind)
            ->Unit(benchmark::kMicrosecond);
        for (const SizeClass sizeClass : { SizeClass::Large, SizeClass::Regular, SizeClass::Small, SizeClass::Compact }) {
            const std::string name
                = std::string("BM_CardPaint/") + kind + "/" + Tolvan::description(sizeClass).toStdString();
            benchmark::RegisterBenchmark(name.c_str(), BM_CardPaint, kind, sizeClass)->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace

BENCHMARK(BM_SizeClassFrame)->Unit(benchmark::kMicrosecond);
