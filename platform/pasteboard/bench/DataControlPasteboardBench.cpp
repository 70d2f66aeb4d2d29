#include <Platform/DataControlPasteboard.h>

#include "FakeCompositor.h"
#include "MainLoop.h"
#include "PasteboardReading.h"

#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <string>

// The data-control back end's share of a capture: from another program's
// copy to its items in our hands (the X11 figure is the reading benchmarks'
// beside this one), and what the back end keeps over many copies.

namespace {

using namespace Platform;

double residentBytes()
{
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    }
    return 0;
}

const std::vector<std::pair<QString, QByteArray>> kCopy {
    { "text/html", "<p>A paragraph of <b>copied</b> text, as a browser offers it.</p>" },
    { "text/plain;charset=utf-8", "A paragraph of copied text, as a browser offers it." },
    { "text/plain", "A paragraph of copied text, as a browser offers it." },
};

struct Rig {
    FakeCompositor compositor;
    std::shared_ptr<WaylandConnection> connection;
    std::unique_ptr<DataControlPasteboard> pasteboard;

    bool open()
    {
        Result<std::shared_ptr<WaylandConnection>> opened = WaylandConnection::open(compositor.socketName());
        if (!opened)
            return false;
        connection = *opened;
        pasteboard = DataControlPasteboard::open(connection);
        return pasteboard != nullptr;
    }

    // One copy by another program, seen and read in full.
    bool capture(int index)
    {
        const std::int64_t before = pasteboard->changeCount();
        auto copy = kCopy;
        copy[1].second += QByteArray::number(index);
        compositor.offerSelection(copy);
        if (!runMainLoopUntil([&] { return pasteboard->changeCount() > before; }))
            return false;
        const auto read = readContentNow(*pasteboard);
        return read && *read && !(*read)->empty();
    }
};

void BM_DataControlCopyToItems(benchmark::State& state)
{
    Rig rig;
    if (!rig.open()) {
        state.SkipWithError("no data-control pasteboard");
        return;
    }
    int index = 0;
    for (auto _ : state) {
        if (!rig.capture(index++)) {
            state.SkipWithError("a copy was not read");
            return;
        }
    }
}
BENCHMARK(BM_DataControlCopyToItems)->Unit(benchmark::kMillisecond);

// Memory the back end keeps over 1,000 copies read in full (the goal: at
// most 1 MB), after a warm-up that lets the allocator and the queues settle.
void BM_DataControlMemoryOverThousandCopies(benchmark::State& state)
{
    Rig rig;
    if (!rig.open()) {
        state.SkipWithError("no data-control pasteboard");
        return;
    }
    for (int index = 0; index < 50; ++index)
        rig.capture(index);
    double growth = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        for (int index = 0; index < 1000; ++index) {
            if (!rig.capture(index)) {
                state.SkipWithError("a copy was not read");
                return;
            }
        }
        drainMainQueue();
        growth = residentBytes() - before;
    }
    state.counters["resident_growth_MB"] = growth / (1024.0 * 1024.0);
}
BENCHMARK(BM_DataControlMemoryOverThousandCopies)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same road from a real wl-copy through a real compositor: only in a
// Wayland session with data-control and wl-clipboard installed.
void BM_DataControlWlCopyToItems(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || QStandardPaths::findExecutable("wl-copy").isEmpty()) {
        state.SkipWithError("needs a Wayland session and wl-copy");
        return;
    }
    Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open();
    std::unique_ptr<DataControlPasteboard> pasteboard = connection ? DataControlPasteboard::open(*connection) : nullptr;
    if (!pasteboard) {
        state.SkipWithError("the compositor offers no data-control");
        return;
    }
    int index = 0;
    for (auto _ : state) {
        const std::int64_t before = pasteboard->changeCount();
        QProcess copy;
        copy.start("wl-copy", { QStringLiteral("copied text %1").arg(index++) });
        if (!copy.waitForFinished(10'000) || !runMainLoopUntil([&] { return pasteboard->changeCount() > before; })) {
            state.SkipWithError("wl-copy's copy was not seen");
            return;
        }
        const auto read = readContentNow(*pasteboard);
        if (!read || !*read) {
            state.SkipWithError("wl-copy's copy was not read");
            return;
        }
    }
}
BENCHMARK(BM_DataControlWlCopyToItems)->Unit(benchmark::kMillisecond);

} // namespace
