#include <Platform/SystemLog.h>
#include <Platform/UserDefaultsImpl.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Start-up with a hostile settings file: the largest file the defaults read,
// all of it nested arrays. The file must be refused in time linear in its
// size and without building its tree.
//   ./build-release/bench/tolvan-bench --benchmark_filter=Defaults

namespace {

namespace fs = std::filesystem;

// Kibibytes of a "VmRSS:" / "VmHWM:" line of /proc/self/status.
double statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            std::istringstream numbers(line.substr(std::string(field).size()));
            double kib = 0;
            numbers >> kib;
            return kib;
        }
    }
    return 0;
}

// Keeps the refusals, one per iteration, out of the journal.
class DiscardingLogSink final : public Platform::LogSink {
public:
    void write(const Platform::LogEntry&) override { }
};

void writeFile(const fs::path& file, const std::string& contents)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << contents;
}

void BM_DefaultsStartWithDeeplyNestedFile(benchmark::State& state)
{
    DiscardingLogSink sink;
    Platform::ScopedLogSink scopedSink(sink);
    QTemporaryDir folder;
    const fs::path file = fs::path(folder.path().toStdString()) / "defaults.json";
    const std::string head = R"({"a": )";
    const std::size_t depth = (Platform::UserDefaultsImpl::kMaxFileSize - head.size() - 1) / 2;
    std::string text;
    text.reserve(head.size() + 2 * depth + 1);
    text.append(head).append(depth, '[').append(depth, ']').append("}");

    const double rssBefore = statusKiB("VmRSS:");
    const double peakBefore = statusKiB("VmHWM:");
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(file, text);
        state.ResumeTiming();

        Platform::UserDefaultsImpl defaults(file);
        benchmark::DoNotOptimize(defaults.value("a"));

        state.PauseTiming();
        // The refused file was moved aside; clear the folder for the next round.
        for (const auto& entry : fs::directory_iterator(folder.path().toStdString()))
            fs::remove(entry.path());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["file_MiB"] = double(text.size()) / (1024.0 * 1024.0);
    state.counters["rss_growth_MiB"] = (statusKiB("VmRSS:") - rssBefore) / 1024.0;
    // Above the high-water mark before the loop; 0 when the loop stayed below it.
    state.counters["peak_growth_MiB"] = (statusKiB("VmHWM:") - peakBefore) / 1024.0;
    state.counters["peak_MiB"] = statusKiB("VmHWM:") / 1024.0;
}
BENCHMARK(BM_DefaultsStartWithDeeplyNestedFile)->Unit(benchmark::kMillisecond);

} // namespace
