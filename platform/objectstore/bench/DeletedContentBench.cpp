/*
 * Measures the time and the growth in resident memory when all items of a store holding large
 * binary contents are deleted and the deletion is saved. Each iteration fills a store in a
 * temporary folder, closes it and opens it again with the timer stopped. The timer starts just
 * before the fetch, and the memory is read before and after the work. The benchmark argument
 * decides whether an undo manager is attached to the context.
 */
#include <Platform/EntityDescription.h>
#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

// Trimming a history of 100 MB of images: deleting reads ids and relationship
// keys only, and a saved deletion holds none of its content, whether an undo
// step may bring it back (it keeps the files, not the bytes) or not.

namespace {

using namespace Platform;

constexpr int kImages = 100;
constexpr qsizetype kImageSize = 1024 * 1024;

std::shared_ptr<const ManagedObjectModel> imageModel()
{
    // Built and finalized once; the container that fills the store and the one that is measured
    // share the same model.
    static const std::shared_ptr<const ManagedObjectModel> model = [] {
        auto built = std::make_shared<ManagedObjectModel>(1);
        // The cascade rule makes the deletion of an Item take its Content along, which is why the
        // measured loop deletes items only.
        built->addEntity("Item")
            .addAttribute({ .name = "title", .type = AttributeType::String })
            .addRelationship({ .name = "content", .destination = "Content", .inverse = "item", .deleteRule = DeleteRule::Cascade });
        built->addEntity("Content")
            .addAttribute({ .name = "bytes", .type = AttributeType::Binary, .allowsExternalStorage = true })
            .addRelationship({ .name = "item", .destination = "Item", .inverse = "content" });
        if (!built->finalize())
            std::abort();
        return built;
    }();
    return model;
}

// Resident memory of this process in KiB (VmRSS of /proc/self/status).
double residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches at position 0 only. For a line such as "VmRSS:   2048 kB", substr(6) drops the
        // label, and stod skips the blanks and stops at the unit, giving 2048.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    }
    return 0;
}

std::unique_ptr<PersistentContainer> openStore(const QTemporaryDir& folder)
{
    auto opened = PersistentContainer::open(imageModel(), std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
    if (!opened)
        std::abort();
    return std::move(*opened);
}

void BM_StoreTrimImages(benchmark::State& state)
{
    const bool withUndo = state.range(0) != 0;
    double growthKiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before both containers, so the folder is removed only after they are destroyed.
        QTemporaryDir folder;
        {
            auto container = openStore(folder);
            for (int index = 0; index < kImages; ++index) {
                ManagedObject* item = container->viewContext().insertNewObject("Item");
                ManagedObject* content = container->viewContext().insertNewObject("Content");
                const QByteArray bytes(kImageSize, static_cast<char>(index)); // distinct content, one file each
                content->setValue("bytes", bytes);
                item->setObject("content", content);
            }
            if (!container->viewContext().save())
                std::abort();
        }
        // A container opened afresh does not carry the objects inserted above, which would
        // otherwise distort the baseline.
        auto container = openStore(folder);
        UndoManager undoManager;
        if (withUndo)
            container->viewContext().setUndoManager(&undoManager);
        // Taken after the store is open and the undo manager attached, so neither counts as
        // growth.
        const double before = residentKiB();
        state.ResumeTiming();

        ManagedObjectContext& view = container->viewContext();
        auto items = view.fetch(FetchRequest("Item"));
        if (!items)
            std::abort();
        for (ManagedObject* item : *items)
            view.deleteObject(*item);
        if (!view.save())
            std::abort();

        state.PauseTiming();
        // Read while the undo manager is still attached, so what it holds for undoing the deletion
        // is included.
        growthKiB = residentKiB() - before;
        // The undo manager is declared after the container and is therefore destroyed first, so
        // the context has to let go of its pointer here.
        container->viewContext().setUndoManager(nullptr);
        state.ResumeTiming();
    }
    state.counters["trimmed_MB"] = static_cast<double>(kImages) * kImageSize / (1024.0 * 1024.0);
    state.counters["resident_growth_MB"] = growthKiB / 1024.0;
}
// Runs once without undo (0) and once with it (1). With a single iteration, the reported growth is
// that of one trim.
BENCHMARK(BM_StoreTrimImages)->ArgName("undo")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
