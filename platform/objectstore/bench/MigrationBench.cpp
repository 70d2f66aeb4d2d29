/*
 * Measures how long it takes to open a version 1 store with the version 2 model, and how high
 * resident memory climbs meanwhile. The setup, with the timer stopped, fills a store with large
 * contents and closes it. Then the kernel's peak counter is reset, a baseline is read, and the
 * store is opened again with a migration step between the two models. The reset has to come after
 * the setup and before that open, or the peak would include the memory used for filling the store.
 */
#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/MigrationManager.h>
#include <Platform/PersistentContainer.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

// The memory a migration needs: a store whose large content lives in files
// beside it is carried over by reference, so the peak stays near the rows'
// size however much content the store holds.

namespace {

using namespace Platform;

constexpr int kContents = 300;
constexpr qsizetype kContentBytes = 512 * 1024; // 150 MiB in all

std::shared_ptr<const ManagedObjectModel> contentModel(int version)
{
    auto model = std::make_shared<ManagedObjectModel>(version);
    EntityDescription& content = model->addEntity("Content");
    content.addAttribute({ .name = "title", .type = AttributeType::String })
        .addAttribute({ .name = "bytes", .type = AttributeType::Binary, .allowsExternalStorage = true });
    // The one difference between the versions; "title" and "bytes" are declared alike in both.
    if (version >= 2)
        content.addAttribute({ .name = "note", .type = AttributeType::String });
    if (!model->finalize())
        std::abort();
    return model;
}

// A field of /proc/self/status in MiB.
double statusMegabytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Including the colon keeps a field from matching a longer name that begins with it. For
        // "VmHWM" and a line "VmHWM:   204800 kB", stod reads 204800 and the result is 200.
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

// Lets VmHWM start again from the current resident size.
void resetPeak()
{
    // The temporary stream is destroyed at the end of the statement, which flushes the write
    // before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_MigrateStoreWithLargeContent(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const std::filesystem::path store = std::filesystem::path(folder.path().toStdString()) / "Tolvan.db";
        auto v1 = contentModel(1);
        auto v2 = contentModel(2);
        {
            auto opened = PersistentContainer::open(v1, store);
            if (!opened) {
                // SkipWithError marks the run as failed but does not leave the function, hence the
                // return.
                state.SkipWithError(opened.error().message.c_str());
                return;
            }
            ManagedObjectContext& view = (*opened)->viewContext();
            for (int index = 0; index < kContents; ++index) {
                ManagedObject* content = view.insertNewObject("Content");
                content->setValue("title", QStringLiteral("content %1").arg(index));
                QByteArray bytes(kContentBytes, static_cast<char>('a' + index % 26));
                // Distinct content per object: one file each.
                const QByteArray label = QByteArray::number(index);
                // Writes the index in decimal over the first bytes. Indexes 0 and 26 share the
                // fill letter 'a', but one content begins with "0a" and the other with "26".
                std::copy(label.begin(), label.end(), bytes.begin());
                content->setValue("bytes", bytes);
                // Saves at indexes 19, 39 and so on, so at most 20 contents, 10 MiB, are unsaved
                // at a time. With 300 contents the last such index is 299, which leaves nothing
                // new for the save after the loop.
                if (index % 20 == 19) {
                    if (!view.save()) {
                        state.SkipWithError("cannot save the source store");
                        return;
                    }
                    // The object pointers obtained so far must not be used after this; the loop
                    // fetches a new one each time.
                    view.reset();
                }
            }
            (void)view.save();
        }
        resetPeak();
        // The baseline for the growth figure, read right before the timed open.
        const double before = statusMegabytes("VmRSS");
        state.ResumeTiming();
        auto migrated = PersistentContainer::open(v2, store, { MigrationStep { v1, v2, {} } });
        state.PauseTiming();
        if (!migrated) {
            state.SkipWithError(migrated.error().message.c_str());
            return;
        }
        state.counters["rss_before_mb"] = before;
        state.counters["peak_mb"] = statusMegabytes("VmHWM");
        state.counters["peak_growth_mb"] = statusMegabytes("VmHWM") - before;
        state.counters["content_mb"] = static_cast<double>(kContents) * kContentBytes / (1024.0 * 1024.0);
        // Destroys the container held in the result while the timer is stopped and the folder
        // still exists.
        migrated->reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_MigrateStoreWithLargeContent)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
